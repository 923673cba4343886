// What one frame costs the window thread at scales 1, 2 and 4: drawing and showing a ball step
// and a pointer move (the four paddles) as the game does now, only the changed boxes, against
// the whole frame every change cost before. The draw lists come from the real main window on
// the headless backend; the frames go to a real SDL window on $DISPLAY (bench/frame/measure_frames
// starts an Xvfb for it).

#include "game/Unit1.h"
#include "platform/controls/Application.h"
#include "platform/core/UILock.h"
#include "platform/headless/HeadlessAudio.h"
#include "platform/headless/HeadlessWindowSystem.h"
#include "platform/headless/ManualClock.h"
#include "platform/sdl/SdlFonts.h"
#include "platform/sdl/SdlRender.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// The play arrangement's draw lists: as it is, after a ball step, after the four ball steps of
// a 60 Hz frame at 4 ms a step, after a pointer move.
struct Lists {
    DrawList play, ballStep, ballFrame, pointerMove;
};

Lists MakeLists()
{
    char name[] = "/tmp/zimbrot-frame-XXXXXX";
    std::string dir = mkdtemp(name);
    auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    std::ofstream("Best.dat", std::ios::binary).write("\x07\0\0\0", 4);
    HeadlessWindowSystem windows;
    ManualClock clock;
    HeadlessAudioSystem audio;
    SetWindowSystem(&windows);
    SetTimerService(&clock);
    SetAudioSystem(&audio);
    Lists lists;
    {
        auto application = std::make_unique<TApplication>(nullptr);
        Application = application.get();
        UIGuard guard;
        Application->CreateForm(Form1);
        Form1->Panel2->SetVisible(false);
        Form1->Label1->SetVisible(false);
        Form1->Label2->SetLeft(60);
        Form1->Label2->SetTop(100);
        Form1->PaintClient(lists.play);
        Form1->Label2->SetLeft(61);
        Form1->Label2->SetTop(101);
        Form1->PaintClient(lists.ballStep);
        Form1->Label2->SetLeft(64);
        Form1->Label2->SetTop(104);
        Form1->PaintClient(lists.ballFrame);
        Form1->Label2->SetLeft(60);
        Form1->Label2->SetTop(100);
        Form1->Bevel1->SetLeft(90);
        Form1->Bevel2->SetLeft(90);
        Form1->Bevel3->SetTop(90);
        Form1->Bevel4->SetTop(90);
        Form1->PaintClient(lists.pointerMove);
        application.reset();
        Application = nullptr;
    }
    SetAudioSystem(nullptr);
    SetTimerService(nullptr);
    SetWindowSystem(nullptr);
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
    return lists;
}

const Lists& TheLists()
{
    static Lists lists = MakeLists();
    return lists;
}

// A window as the backend makes it on X11: software renderer straight into an X image.
class Window {
public:
    explicit Window(int scale) : scale_(scale)
    {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        window_ = SDL_CreateWindow("frame bench", 0, 0, 201 * scale, 248 * scale, SDL_WINDOW_SHOWN);
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        painter_ = std::make_unique<SdlPainter>(renderer_, fonts_);
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
        }
    }
    ~Window()
    {
        painter_.reset();
        SDL_DestroyRenderer(renderer_);
        SDL_DestroyWindow(window_);
    }
    bool Ok() const { return renderer_ != nullptr; }
    // One frame from `shown` to `next`; null `shown` draws and shows the whole window.
    long Frame(const DrawList* shown, const DrawList& next)
    {
        return painter_->Update(window_, shown, next, 201, 248, scale_);
    }

private:
    int scale_;
    SdlFonts fonts_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<SdlPainter> painter_;
};

// Frames back and forth between the play list and `other`.
void Frames(benchmark::State& state, const DrawList& other, bool whole)
{
    Window window(static_cast<int>(state.range(0)));
    if (!window.Ok()) {
        state.SkipWithError("no window (is DISPLAY set?)");
        return;
    }
    const DrawList& play = TheLists().play;
    window.Frame(nullptr, play);
    long pixels = 0;
    bool there = false;
    for (auto _ : state) {
        const DrawList& from = there ? other : play;
        const DrawList& to = there ? play : other;
        pixels += window.Frame(whole ? nullptr : &from, to);
        there = !there;
    }
    state.counters["pixels/frame"] =
        benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kAvgIterations);
}

void BM_BallStep(benchmark::State& state)
{
    Frames(state, TheLists().ballStep, false);
}
// What the window draws once a refresh while the ball runs at 4 ms a step.
void BM_BallFrame(benchmark::State& state)
{
    Frames(state, TheLists().ballFrame, false);
}
void BM_PointerMove(benchmark::State& state)
{
    Frames(state, TheLists().pointerMove, false);
}
// What every change cost before: the whole frame drawn and shown.
void BM_WholeFrame(benchmark::State& state)
{
    Frames(state, TheLists().ballStep, true);
}
BENCHMARK(BM_BallStep)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BallFrame)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PointerMove)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeFrame)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace
