#include "platform/web/WebPage.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <utility>

// Strings cross as UTF-8 pointers, decoded here so that the page's script needs nothing of the
// runtime's.

// clang-format off
EM_JS(double, zw_now, (), { return performance.now(); });
EM_JS(int, zw_has_work, (), { return Module.zw.hasWork() ? 1 : 0; });
EM_ASYNC_JS(void, zw_wait, (double deadline, double period), { await Module.zw.wait(deadline, period); });
EM_JS(void, zw_wake, (), { Module.zw.wake(); });
// A message to itself: a task of its own at once, with no timer's clamp.
EM_ASYNC_JS(void, zimbrot_page_yield, (), {
    await new Promise((resolve) => { const c = new MessageChannel(); c.port1.onmessage = resolve; c.port2.postMessage(0); });
});
EM_JS(void, zw_request_frame, (), { Module.zw.requestFrame(); });
EM_JS(int, zw_take_frame, (), { return Module.zw.takeFrame() ? 1 : 0; });
EM_JS(int, zw_scale, (), { return Module.zw.scale; });
EM_JS(int, zw_take_refit, (), { return Module.zw.takeRefit() ? 1 : 0; });
EM_JS(int, zw_next_input, (int* out), {
    const e = Module.zw.nextInput();
    if (!e) return 0;
    HEAP32[out >> 2] = e.msg;
    HEAP32[(out >> 2) + 1] = e.wParam;
    HEAP32[(out >> 2) + 2] = e.x;
    HEAP32[(out >> 2) + 3] = e.y;
    return 1;
});
EM_JS(int, zw_next_visibility, (double* out), {
    const e = Module.zw.nextVisibility();
    if (!e) return 0;
    HEAPF64[out >> 3] = e.hidden ? 1 : 0;
    HEAPF64[(out >> 3) + 1] = e.at;
    return 1;
});
EM_JS(void, zw_begin_frame, (int width, int height), { Module.zw.beginFrame(width, height); });
EM_JS(void, zw_add_area, (int l, int t, int r, int b), { Module.zw.addArea(l, t, r, b); });
EM_JS(void, zw_fill, (int l, int t, int r, int b, int cl, int ct, int cr, int cb, int rgb), {
    Module.zw.fill(l, t, r, b, cl, ct, cr, cb, rgb);
});
EM_JS(void, zw_text, (int l, int t, int cl, int ct, int cr, int cb, const char* face, int em, int bold, int rgb,
                      const char* text), {
    Module.zw.text(l, t, cl, ct, cr, cb, UTF8ToString(face), em, bold != 0, rgb, UTF8ToString(text));
});
EM_JS(void, zw_provide_draw_list, (), {
    Module.zw.describe = function() { return UTF8ToString(_zimbrot_web_draw_list()); };
});
EM_JS(void, zw_end_frame, (), { Module.zw.endFrame(); });
EM_JS(int, zw_measure, (const char* face, int em, int bold, const char* text), {
    return Module.zw.measureText(UTF8ToString(face), em, bold != 0, UTF8ToString(text));
});
EM_JS(void, zw_show_box, (const char* text, const char* caption), {
    Module.zw.showBox(UTF8ToString(text), UTF8ToString(caption));
});
EM_JS(int, zw_box_open, (), { return Module.zw.boxOpen() ? 1 : 0; });
EM_JS(void, zw_pointer_visible, (int visible), { Module.zw.setPointerVisible(visible != 0); });
EM_JS(int, zw_has_focus, (), { return document.hasFocus() ? 1 : 0; });
EM_JS(void, zw_note_ticks, (int count), { Module.zw.noteTicks(count); });
EM_JS(void, zw_work_area, (int* out), {
    HEAP32[out >> 2] = Math.max(1, window.innerWidth | 0);
    HEAP32[(out >> 2) + 1] = Math.max(1, window.innerHeight | 0);
});
EM_JS(void, zw_ended, (int code), { Module.zw.ended(code); });
// clang-format on

namespace {

std::function<std::string()> describeDrawList;
std::string described;

// The start's tasks are kept under this (Chromium calls a task over 50 ms long; slower phones take
// four times as long as a desktop).
constexpr double kStartSliceMs = 10;
bool starting = true;
// When the running task of the page began, as far as the program knows: main's own has run
// since before the program's first call.
double sliceStartMs = 0;

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE const char* zimbrot_web_draw_list()
{
    described = describeDrawList ? describeDrawList() : "[]";
    return described.c_str();
}

namespace web {

double NowMs()
{
    return zw_now();
}

bool HasWork()
{
    return zw_has_work() != 0;
}

void WaitForWork(double deadlineMs, double periodMs)
{
    zw_wait(deadlineMs, periodMs);
    sliceStartMs = zw_now();
}

void YieldDuringStart()
{
    if (!starting)
        return;
    if (zw_now() - sliceStartMs < kStartSliceMs)
        return;
    zimbrot_page_yield();
    sliceStartMs = zw_now();
}

void WakeLoop()
{
    zw_wake();
}

void RequestFrame()
{
    zw_request_frame();
}

bool TakeFrame()
{
    return zw_take_frame() != 0;
}

int Scale()
{
    return zw_scale();
}

bool TakeRefit()
{
    return zw_take_refit() != 0;
}

bool NextInput(Input& input)
{
    int out[4] = {};
    if (zw_next_input(out) == 0)
        return false;
    input = {static_cast<std::uint32_t>(out[0]), out[1], out[2], out[3]};
    return true;
}

bool NextVisibilityChange(bool& hidden, double& atMs)
{
    double out[2] = {};
    if (zw_next_visibility(out) == 0)
        return false;
    hidden = out[0] != 0;
    atMs = out[1];
    return true;
}

void BeginFrame(int width, int height)
{
    zw_begin_frame(width, height);
}

void AddArea(int left, int top, int right, int bottom)
{
    zw_add_area(left, top, right, bottom);
}

void Fill(int left, int top, int right, int bottom, int clipLeft, int clipTop, int clipRight, int clipBottom,
          std::uint32_t rgb)
{
    zw_fill(left, top, right, bottom, clipLeft, clipTop, clipRight, clipBottom, static_cast<int>(rgb));
}

void Text(int left, int top, int clipLeft, int clipTop, int clipRight, int clipBottom, const std::string& face, int em,
          bool bold, std::uint32_t rgb, const std::string& text)
{
    zw_text(left, top, clipLeft, clipTop, clipRight, clipBottom, face.c_str(), em, bold ? 1 : 0, static_cast<int>(rgb),
            text.c_str());
}

void EndFrame()
{
    zw_end_frame();
    starting = false;
}

void ProvideDrawList(std::function<std::string()> describe)
{
    describeDrawList = std::move(describe);
    zw_provide_draw_list();
}

int MeasureText(const std::string& face, int em, bool bold, const std::string& text)
{
    // The layout measures its texts before the first frame, each face's first a long call.
    YieldDuringStart();
    return zw_measure(face.c_str(), em, bold ? 1 : 0, text.c_str());
}

void ShowBox(const std::string& text, const std::string& caption)
{
    zw_show_box(text.c_str(), caption.c_str());
}

bool BoxOpen()
{
    return zw_box_open() != 0;
}

void SetPointerVisible(bool visible)
{
    zw_pointer_visible(visible ? 1 : 0);
}

bool HasFocus()
{
    return zw_has_focus() != 0;
}

void NoteTicks(int count)
{
    zw_note_ticks(count);
}

void WorkArea(int& width, int& height)
{
    int out[2] = {};
    zw_work_area(out);
    width = out[0];
    height = out[1];
}

void Ended(int exitCode)
{
    zw_ended(exitCode);
}

}  // namespace web
