/*
 * The program's side of the page bridge: each web function is one call into the page's scripts,
 * with ints, doubles and UTF-8 pointers crossing. Two pieces of state live here as well. Until the
 * first EndFrame, YieldDuringStart splits the start into slices of about 5 ms, measured from
 * sliceStartMs, which each wait or yield resets. The draw list is described on demand: the page's
 * describe hook calls the exported zimbrot_web_draw_list, which runs the provided callback.
 */
#include "platform/web/WebPage.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <utility>

// The page's half is zimbrot.page (WebPage.js) and zimbrot.draw (WebPageDraw.js). Strings cross
// as UTF-8 pointers and records as views of the program's memory, so that the page's scripts need
// nothing of the runtime's.
// clang-format off
EM_JS(double, zimbrot_page_now, (), { return performance.now(); });
EM_JS(int, zimbrot_page_has_work, (), { return zimbrot.page.hasWork() ? 1 : 0; });
// The C++ caller is suspended until the page's promise settles, so the page's other tasks run
// meanwhile.
EM_ASYNC_JS(void, zimbrot_page_wait, (double deadline, double period), { await zimbrot.page.wait(deadline, period); });
EM_JS(void, zimbrot_page_wake, (), { zimbrot.page.wake(); });
EM_ASYNC_JS(void, zimbrot_page_yield, (), { await zimbrot.page.yieldTask(); });
EM_JS(void, zimbrot_page_request_frame, (), { zimbrot.page.requestFrame(); });
EM_JS(int, zimbrot_page_take_frame, (), { return zimbrot.page.takeFrame() ? 1 : 0; });
EM_JS(int, zimbrot_page_scale, (), { return zimbrot.page.scale; });
EM_JS(int, zimbrot_page_take_refit, (), { return zimbrot.page.takeRefit() ? 1 : 0; });
// The out pointer is a byte address; shifting by 2 makes it an index into HEAP32, where the page
// writes seven ints.
EM_JS(int, zimbrot_page_next_input, (int* out), { return zimbrot.page.nextInput(HEAP32, out >> 2) ? 1 : 0; });
// Shifting by 3 gives an index into HEAPF64 for the two doubles.
EM_JS(int, zimbrot_page_next_visibility, (double* out), { return zimbrot.page.nextVisibility(HEAPF64, out >> 3) ? 1 : 0; });
EM_JS(void, zimbrot_draw_begin_frame, (int width, int height), { zimbrot.draw.beginFrame(width, height); });
EM_JS(void, zimbrot_draw_add_area, (int l, int t, int r, int b), { zimbrot.draw.addArea(l, t, r, b); });
EM_JS(void, zimbrot_draw_fill, (int l, int t, int r, int b, int cl, int ct, int cr, int cb, int rgb), {
    zimbrot.draw.fill(l, t, r, b, cl, ct, cr, cb, rgb);
});
EM_JS(void, zimbrot_draw_text, (int l, int t, int cl, int ct, int cr, int cb, const char* face, int em, int bold,
                                int rgb, const char* text), {
    zimbrot.draw.text(l, t, cl, ct, cr, cb, UTF8ToString(face), em, bold != 0, rgb, UTF8ToString(text));
});
EM_JS(void, zimbrot_draw_end_frame, (), { zimbrot.draw.endFrame(); });
EM_JS(int, zimbrot_draw_measure, (const char* face, int em, int bold, const char* text), {
    return zimbrot.draw.measureText(UTF8ToString(face), em, bold != 0, UTF8ToString(text));
});
// The page calls the exported C function by its underscore-prefixed name and copies the returned
// string at once.
EM_JS(void, zimbrot_page_provide_draw_list, (), {
    zimbrot.page.describe = () => UTF8ToString(_zimbrot_web_draw_list());
});
EM_JS(void, zimbrot_page_show_box, (const char* text, const char* caption), {
    zimbrot.page.showBox(UTF8ToString(text), UTF8ToString(caption));
});
EM_JS(int, zimbrot_page_box_open, (), { return zimbrot.page.boxOpen() ? 1 : 0; });
EM_JS(void, zimbrot_page_pointer_visible, (int visible), { zimbrot.page.setPointerVisible(visible != 0); });
EM_JS(int, zimbrot_page_has_focus, (), { return zimbrot.page.hasFocus() ? 1 : 0; });
EM_JS(void, zimbrot_page_note_ticks, (int count), { zimbrot.page.noteTicks(count); });
EM_JS(void, zimbrot_page_work_area, (int* out), { zimbrot.page.workArea(HEAP32, out >> 2); });
EM_JS(void, zimbrot_page_ended, (int code), { zimbrot.page.ended(code); });
// clang-format on

namespace {

std::function<std::string()> describeDrawList;
// Kept at namespace scope so that the pointer handed to the page stays valid after the call
// returns, until the next description replaces it.
std::string described;

// The start's tasks are kept near this: Chromium calls a task over 50 ms long, slower phones take
// four times as long as a desktop, and a piece of work between two points that may yield runs
// on past it.
constexpr double kStartSliceMs = 5;
// Cleared by the first EndFrame; YieldDuringStart does nothing after.
bool starting = true;
// When the running task of the page began, as far as the program knows: main's own has run
// since before the program's first call.
double sliceStartMs = 0;

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE const char* zimbrot_web_draw_list()
{
    // With no callback provided, the page gets an empty JSON list.
    described = describeDrawList ? describeDrawList() : "[]";
    return described.c_str();
}

namespace web {

double NowMs()
{
    return zimbrot_page_now();
}

bool HasWork()
{
    return zimbrot_page_has_work() != 0;
}

void WaitForWork(double deadlineMs, double periodMs)
{
    zimbrot_page_wait(deadlineMs, periodMs);
    // A wait ends the page's task, so a new slice begins when it returns.
    sliceStartMs = zimbrot_page_now();
}

void YieldDuringStart()
{
    if (!starting)
        return;
    // For example, a slice started at 100 ms goes on at 103 ms but yields at 106 ms.
    if (zimbrot_page_now() - sliceStartMs < kStartSliceMs)
        return;
    zimbrot_page_yield();
    sliceStartMs = zimbrot_page_now();
}

void WakeLoop()
{
    zimbrot_page_wake();
}

void RequestFrame()
{
    zimbrot_page_request_frame();
}

bool TakeFrame()
{
    return zimbrot_page_take_frame() != 0;
}

int Scale()
{
    return zimbrot_page_scale();
}

bool TakeRefit()
{
    return zimbrot_page_take_refit() != 0;
}

bool NextInput(Input& input)
{
    // The page fills kind, button, buttons, shift, ctrl, x and y in that order; zeros stay when it
    // writes fewer.
    int out[7] = {};
    if (zimbrot_page_next_input(out) == 0)
        return false;
    // The kind is cast as it stands, so the enum's order must match the page's.
    input = {static_cast<InputKind>(out[0]), out[1], out[2], out[3] != 0, out[4] != 0, out[5], out[6]};
    return true;
}

bool NextVisibilityChange(bool& hidden, double& atMs)
{
    double out[2] = {};
    if (zimbrot_page_next_visibility(out) == 0)
        return false;
    // Any non-zero first value means the page is hidden.
    hidden = out[0] != 0;
    atMs = out[1];
    return true;
}

void BeginFrame(int width, int height)
{
    zimbrot_draw_begin_frame(width, height);
}

void AddArea(int left, int top, int right, int bottom)
{
    zimbrot_draw_add_area(left, top, right, bottom);
}

void Fill(int left, int top, int right, int bottom, int clipLeft, int clipTop, int clipRight, int clipBottom,
          std::uint32_t rgb)
{
    // The colour crosses as an int of the same bits.
    zimbrot_draw_fill(left, top, right, bottom, clipLeft, clipTop, clipRight, clipBottom, static_cast<int>(rgb));
}

void Text(int left, int top, int clipLeft, int clipTop, int clipRight, int clipBottom, const std::string& face, int em,
          bool bold, std::uint32_t rgb, const std::string& text)
{
    // The string pointers are valid only during this call; the page converts them to its own
    // strings at once.
    zimbrot_draw_text(left, top, clipLeft, clipTop, clipRight, clipBottom, face.c_str(), em, bold ? 1 : 0,
                      static_cast<int>(rgb), text.c_str());
}

void EndFrame()
{
    zimbrot_draw_end_frame();
    starting = false;
}

void ProvideDrawList(std::function<std::string()> describe)
{
    describeDrawList = std::move(describe);
    // Each call installs the page's describe hook anew, pointing at the exported function.
    zimbrot_page_provide_draw_list();
}

int MeasureText(const std::string& face, int em, bool bold, const std::string& text)
{
    // The layout measures its texts before the first frame, each face's first a long call.
    YieldDuringStart();
    return zimbrot_draw_measure(face.c_str(), em, bold ? 1 : 0, text.c_str());
}

void ShowBox(const std::string& text, const std::string& caption)
{
    zimbrot_page_show_box(text.c_str(), caption.c_str());
}

bool BoxOpen()
{
    return zimbrot_page_box_open() != 0;
}

void SetPointerVisible(bool visible)
{
    zimbrot_page_pointer_visible(visible ? 1 : 0);
}

bool HasFocus()
{
    return zimbrot_page_has_focus() != 0;
}

void NoteTicks(int count)
{
    zimbrot_page_note_ticks(count);
}

void WorkArea(int& width, int& height)
{
    int out[2] = {};
    // The page writes the width first, then the height.
    zimbrot_page_work_area(out);
    width = out[0];
    height = out[1];
}

void Ended(int exitCode)
{
    zimbrot_page_ended(exitCode);
}

}  // namespace web
