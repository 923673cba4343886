#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The page's side of the backend (WebPage.js and WebPageDraw.js, as zimbrot.page and
// zimbrot.draw): the canvas, the queues of pointer and page events, the frame clock and the box.
// Each call here is one call into it; nothing else in the program reaches the page.
namespace web {

// The page's monotonic clock (performance.now), in milliseconds.
double NowMs();

// Whether anything waits for the loop: input, a wake, a due frame, a change of visibility or
// of the canvas's scale, a box answered.
bool HasWork();
// Sleeps (the page goes on) until there is work or the time `deadlineMs` on the page's clock
// comes; a negative deadline waits for work only. Given the shortest period of the periodic
// events (`periodMs`, negative for none), a deadline that falls before the coming frame may wait
// for that frame when the events come at least twice a frame.
void WaitForWork(double deadlineMs, double periodMs);
void WakeLoop();
// Until the first frame is shown, ends the page's task and goes on in a new one when the start
// has run for a while without a break, so that no task of the start holds a press or a paint for
// long. Nothing of the program runs meanwhile: the page only queues what comes. Later it does
// nothing: a running game is never cut.
void YieldDuringStart();

// Asks for one call back at the next animation frame; TakeFrame tells whether it came.
void RequestFrame();
bool TakeFrame();

// Device pixels per game pixel, and whether the canvas was refitted (its pixels lost) since
// last asked.
int Scale();
bool TakeRefit();

// What a record of the page's input tells: the pointer moved, a button went down or up, the pointer
// left the canvas, the page got or lost the focus. In the order of WebPage.js's KINDS.
enum class InputKind { Move, Down, Up, Leave, Focus, Blur };

// A record as the page sees it; the window system makes the game's message of it.
struct Input {
    InputKind kind = InputKind::Move;
    int button = 0;   // the button that went down or up, as a bit of `buttons`
    int buttons = 0;  // the buttons held after it: 1 left, 2 right, 4 middle (PointerEvent.buttons)
    bool shift = false;
    bool ctrl = false;
    int x = 0;  // game pixels, in the canvas's coordinates
    int y = 0;
};
bool NextInput(Input& input);

// The next change of the page's visibility, with the moment it happened.
bool NextVisibilityChange(bool& hidden, double& atMs);

// One frame of the canvas, in game pixels: the page scales it and clips it to the areas given,
// which are painted again over black by the commands that follow.
void BeginFrame(int width, int height);
void AddArea(int left, int top, int right, int bottom);
void Fill(int left, int top, int right, int bottom, int clipLeft, int clipTop, int clipRight, int clipBottom,
          std::uint32_t rgb);
void Text(int left, int top, int clipLeft, int clipTop, int clipRight, int clipBottom, const std::string& face, int em,
          bool bold, std::uint32_t rgb, const std::string& text);
void EndFrame();
// What the probe's drawList() gives: the whole list the canvas shows, as JSON.
void ProvideDrawList(std::function<std::string()> describe);

// The advance of a text in a face at an em of `em` pixels, at one device pixel per pixel.
int MeasureText(const std::string& face, int em, bool bold, const std::string& text);

void ShowBox(const std::string& text, const std::string& caption);
bool BoxOpen();

void SetPointerVisible(bool visible);
// Whether the page has the keyboard focus, which is the main window's activation.
bool HasFocus();
void NoteTicks(int count);
void WorkArea(int& width, int& height);
// The program has ended with `exitCode`: the page keeps the canvas and says so.
void Ended(int exitCode);

}  // namespace web
