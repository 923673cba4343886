// Prints which face draws each of the game's kinds of text and how wide it comes out, for a test
// that runs it under a fontconfig of its own.

#include "platform/sdl/SdlFonts.h"
#include "platform/sdl/SdlMessageBox.h"

#include <cstdio>
#include <mutex>

int main()
{
    SdlFonts fonts;
    const struct {
        const char* what;
        TFont font;
        const char* text;
    } rows[] = {
        {"heading", {"ＤＦ特太ゴシック体", -48, true, 0xFFFFFF, SHIFTJIS_CHARSET}, "Zimbrot"},
        {"count", {"ＤＦ平成ゴシック体W5", -12, false, 0xFFFFFF, SHIFTJIS_CHARSET}, "100"},
        {"ball", {"ＭＳ Ｐゴシック", -12, false, 0xFFFFFF, SHIFTJIS_CHARSET}, "●"},
    };
    for (const auto& row : rows) {
        std::string family = "none";
        {
            std::lock_guard lock(fonts.Mutex());
            if (const SdlFonts::Face* face = fonts.Get(row.font, row.text))
                family = face->family;
        }
        std::printf("%s|%s|%d\n", row.what, family.c_str(), fonts.Measure(row.font, row.text).cx);
    }
    std::printf("box|%d\n", SdlMessageBox::CanDrawText(fonts, "ﾌｧｲﾙへのｱｸｾｽが拒否されました") ? 1 : 0);
    return 0;
}
