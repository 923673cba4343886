/*
 * Runs the game on one form: the layout builds the ball, four paddles, score strip and title
 * screen, and timer and mouse handlers carry every rule. A click on the title screen turns the
 * title timer into a countdown, whose end starts the step timer; each step moves the ball one
 * pixel, bounces it off paddles, counts hits and ends the game at any edge. The hit and best
 * counts live in label captions, parsed back with StrToInt, and the best count reaches the file
 * only at a game over.
 */
#include "game/Unit1.h"

#include "game/BestScoreFile.h"
#include "placement/KSavePos.h"
#include "platform/core/Conversions.h"
#include "platform/core/UILock.h"
#include "platform/services/Cursor.h"
#include "sound/DXSounds.h"
#include "timer/HTimer.h"

#include <exception>

TForm1* Form1 = nullptr;

namespace {

TFont Face(const char* name, int height, bool bold, TColor color)
{
    return TFont{name, height, bold, color, SHIFTJIS_CHARSET};
}

constexpr const char* kPGothic = "ＭＳ Ｐゴシック";
constexpr const char* kHeavy = "ＤＦ特太ゴシック体";
constexpr const char* kHeiseiW5 = "ＤＦ平成ゴシック体W5";

// Where the ball stands between games.
constexpr int kBallHomeLeft = 96;
constexpr int kBallHomeTop = 104;

}  // namespace

// Headings index the step's move table (2 up-right, 4 up-left, 6 down-left, 8 down-right); the row
// is the event's enum order and the column direction / 2 - 1. Example: heading 6 at the left edge
// reads row 0, column 2, giving 8. Any other heading comes back unchanged.
std::int32_t TurnHeading(std::int32_t direction, Rebound event)
{
    // Rows of the heading-change table, for headings 2, 4, 6 and 8.
    static constexpr std::int32_t kTable[6][4] = {
        {2, 2, 8, 8},  // left edge
        {4, 4, 6, 6},  // right edge
        {8, 6, 6, 8},  // top edge
        {2, 4, 4, 2},  // bottom edge
        {8, 6, 4, 2},  // bottom or top paddle
        {4, 2, 8, 6},  // left or right paddle
    };
    if (direction != 2 && direction != 4 && direction != 6 && direction != 8)
        return direction;
    return kTable[static_cast<int>(event)][direction / 2 - 1];
}

// Rows run from the highest count down, so the first row reached is the fastest interval earned:
// 55 hits passes 200 to 60 and stops at 50, giving 10. Fewer than 10 hits gives 0.
std::uint32_t StepInterval(std::int32_t hits)
{
    static constexpr struct {
        std::int32_t from;
        std::uint32_t interval;
    } kSpeeds[] = {{200, 4}, {150, 5}, {120, 6}, {100, 7}, {80, 8}, {60, 9},
                   {50, 10}, {40, 11}, {30, 12}, {20, 13}, {10, 14}};
    for (const auto& speed : kSpeeds)
        if (hits >= speed.from)
            return speed.interval;
    return 0;
}

TForm1::TForm1(TComponent* owner) : TForm(owner)
{
    // Set before the layout is read, as handlers reach the form through this global; a failed
    // layout clears it again before rethrowing.
    Form1 = this;
    try {
        ReadLayout();
    } catch (...) {
        Form1 = nullptr;
        throw;
    }
    DoCreate();
}

TForm1::~TForm1()
{
    // Ticks stop before anything their handlers touch goes: the elements and the sound
    // components are destroyed before the timers.
    if (HITimer1 != nullptr)
        HITimer1->SetEnabled(false);
    if (HITimer2 != nullptr)
        HITimer2->SetEnabled(false);
    DestroyForm();
    // Only this form's own entry is cleared, in case the global points elsewhere.
    if (Form1 == this)
        Form1 = nullptr;
}

// Every element is built between BeginLayout and EndLayout; one mouse-move lambda is shared by the
// field and the elements over it, so the paddles follow the mouse wherever it is.
void TForm1::ReadLayout()
{
    BeginLayout();
    SetName("Form1");
    SetLeft(368);
    SetTop(229);
    SetClientSize(201, 248);
    SetCaption("Zimbrot");
    SetColor(clBlack);
    SetFont(Face(kPGothic, -12, false, clWindowText));
    SetOnCreate([this](TComponent* sender) { FormCreate(sender); });
    auto formMouseMove = [this](TComponent* sender, TShiftState shift, int x, int y) {
        FormMouseMove(sender, shift, x, y);
    };
    auto panel2MouseMove = [this](TComponent* sender, TShiftState shift, int x, int y) {
        Panel2MouseMove(sender, shift, x, y);
    };
    auto panel2Click = [this](TComponent* sender) { Panel2Click(sender); };
    SetOnMouseMove(formMouseMove);

    Label2 = ReadElement<TLabel>(this, "Label2", [](TLabel& l) {
        l.SetBounds(96, 104, 12, 12);
        l.SetCaption("●");
        l.SetColor(clBlack);
        l.SetFont(Face(kPGothic, -12, false, clWhite));
    });
    auto paddle = [this](const char* name, int left, int top, int width, int height) {
        return ReadElement<TBevel>(this, name, [=](TBevel& b) { b.SetBounds(left, top, width, height); });
    };
    Bevel1 = paddle("Bevel1", 80, 192, 42, 1);
    Bevel2 = paddle("Bevel2", 80, 16, 42, 1);
    Bevel3 = paddle("Bevel3", 16, 80, 1, 42);
    Bevel4 = paddle("Bevel4", 184, 80, 1, 42);
    Bevel5 = ReadElement<TBevel>(this, "Bevel5", [](TBevel& b) {
        b.SetBounds(0, 208, 201, 1);
        b.SetVisible(false);
    });
    Label1 = ReadElement<TLabel>(this, "Label1", [&](TLabel& l) {
        l.SetBounds(77, 56, 50, 96);
        l.SetCaption("3");
        l.SetColor(clBlack);
        l.SetFont(Face(kHeavy, -96, true, clWhite));
        l.SetOnMouseMove(formMouseMove);
    });

    Panel1 = ReadElement<TPanel>(this, "Panel1", [&](TPanel& p) {
        p.SetBounds(-8, 208, 217, 49);
        p.SetColor(clWhite);
        p.SetFont(Font());
        p.SetOnMouseMove(formMouseMove);
        auto strip = [&](const char* name, int left, int top, int width, TAlignment alignment, const char* text) {
            return ReadElement<TLabel>(&p, name, [=](TLabel& l) {
                l.SetBounds(left, top, width, 12);
                l.SetAlignment(alignment);
                l.SetCaption(text);
                l.SetColor(clWhite);
                l.SetFont(Face(kPGothic, -12, true, clWindowText));
            });
        };
        Label3 = strip("Label3", 102, 8, 8, TAlignment::taRightJustify, "0");
        Label4 = strip("Label4", 112, 8, 19, TAlignment::taLeftJustify, "Hit");
        Label5 = strip("Label5", 112, 24, 47, TAlignment::taLeftJustify, "BestHit");
        Label6 = strip("Label6", 102, 24, 8, TAlignment::taRightJustify, "1");
    });

    // The title screen fills the client area and its labels forward clicks and moves to it, so a
    // click anywhere on it starts the countdown.
    Panel2 = ReadElement<TPanel>(this, "Panel2", [&](TPanel& p) {
        p.SetBounds(0, 0, 201, 248);
        p.SetAlign(TAlign::alClient);
        p.SetColor(clBlack);
        p.SetFont(Font());
        p.SetOnClick(panel2Click);
        p.SetOnMouseMove(panel2MouseMove);
        auto title = [&](const char* name, int left, int top, int width, int height, const char* text, TFont font) {
            return ReadElement<TLabel>(&p, name, [=](TLabel& l) {
                l.SetBounds(left, top, width, height);
                l.SetCaption(text);
                l.SetColor(clBlack);
                l.SetFont(font);
                l.SetOnClick(panel2Click);
                l.SetOnMouseMove(panel2MouseMove);
            });
        };
        Label7 = title("Label7", 16, 16, 176, 48, "Zimbrot", Face(kHeavy, -48, true, clWhite));
        Label8 = title("Label8", 56, 184, 97, 29, "Click!", Face(kHeavy, -29, true, clWhite));
        Label9 = title("Label9", 96, 64, 92, 24, "var 0.2", Face(kHeavy, -24, true, clWhite));
        Label10 = title("Label10", 16, 224, 168, 13, kCreditLine, Face(kHeiseiW5, -13, false, clWhite));
    });

    HITimer1 = ReadComponent<THITimer>("HITimer1", [this](THITimer& t) {
        t.SetEnabled(false);
        t.SetInterval(15);
        t.SetOnTimer([this](TComponent* sender) { HITimer1Timer(sender); });
    });
    HITimer2 = ReadComponent<THITimer>("HITimer2", [this](THITimer& t) {
        t.SetInterval(500);
        t.SetOnTimer([this](TComponent* sender) { HITimer2Timer(sender); });
    });
    KSavePosIni1 = ReadComponent<TKSavePosIni>("KSavePosIni1", [](TKSavePosIni& s) {
        s.SetSaveBounds(true);
        s.SetResumeIconic(false);
    });
    DXWaveList1 = ReadComponent<TDXWaveList>("DXWaveList1", [](TDXWaveList& list) { AddBuiltinClips(list); });
    DXSound1 = ReadComponent<TDXSound>("DXSound1", [](TDXSound& sound) { sound.SetAutoInitialize(true); });
    // References between components are resolved once the whole layout has been read.
    DXWaveList1->SetDXSound(DXSound1);
    EndLayout();
}

void TForm1::PlayClip(const char* name)
{
    DXWaveList1->Items().FindWave(name).PlayWave(false);
}

void TForm1::FormCreate(TComponent*)
{
    direction = 6;
    bestScore = ReadBestScore(kBestFile);
    Label6->SetCaption(IntToStr(bestScore));
}

void TForm1::HITimer1Timer(TComponent*)
{
    // Moves per heading 1 to 8, with y growing downwards; a heading out of range leaves the ball
    // still.
    static constexpr int kMove[9][2] = {{0, 0}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    if (direction >= 1 && direction <= 8)
        Label2->SetBounds(Label2->Left() + kMove[direction][0], Label2->Top() + kMove[direction][1], Label2->Width(),
                          Label2->Height());

    // Edges, in this order; a game over puts the ball home, where no later edge holds.
    std::exception_ptr storeError;
    for (Rebound edge : {Rebound::LeftEdge, Rebound::RightEdge, Rebound::TopEdge, Rebound::BottomEdge}) {
        if (!OnEdge(edge))
            continue;
        PlayClip("Lose");
        // The game over keeps this turned heading, so the next game starts moving away from the
        // edge that ended this one.
        direction = TurnHeading(direction, edge);
        storeError = GameOver();
    }

    // Paddles, in this order, each seeing the heading the ones before left.
    auto reachX = [this](TBevel* paddle) {
        // Reached when the ball's left lies from 15 before to 50 after the paddle's: for a paddle
        // at 80, lefts 65 to 130.
        return Label2->Left() >= paddle->Left() - 15 && Label2->Left() <= paddle->Left() + 50;
    };
    auto reachY = [this](TBevel* paddle) {
        return Label2->Top() >= paddle->Top() - 15 && Label2->Top() <= paddle->Top() + 50;
    };
    auto hit = [this](Rebound rebound) {
        PlayClip("Hit");
        Label3->SetCaption(IntToStr(StrToInt(Label3->Caption()) + 1));
        direction = TurnHeading(direction, rebound);
    };
    // Contact needs one coordinate to equal an exact value, which one-pixel steps always pass
    // through: for the bottom paddle at top 192, the ball's top must be 185.
    if (Label2->Top() == Bevel1->Top() - 7 && reachX(Bevel1))
        hit(Rebound::TopOrBottomPaddle);
    if (Label2->Top() == Bevel2->Top() && reachX(Bevel2))
        hit(Rebound::TopOrBottomPaddle);
    if (Label2->Left() == Bevel3->Left() && reachY(Bevel3))
        hit(Rebound::LeftOrRightPaddle);
    if (Label2->Left() == Bevel4->Left() - 6 && reachY(Bevel4))
        hit(Rebound::LeftOrRightPaddle);

    // The best count follows the hit count live, so a game over stores whatever the strip shows.
    std::int32_t hits = StrToInt(Label3->Caption());
    if (hits > StrToInt(Label6->Caption()))
        Label6->SetCaption(Label3->Caption());
    // Checked every step, so the speed rises as the count crosses each threshold; below 10 hits
    // the interval stays at the 15 ms set when the countdown ended.
    if (std::uint32_t interval = StepInterval(hits))
        HITimer1->SetInterval(interval);

    // A store that failed at a game over leaves the step as the error of its tick, reported
    // as any such error is, now that the step is done.
    if (storeError)
        std::rethrow_exception(storeError);
}

// Edges are exact positions as well: the right one is the width of the global Form1 less 15, the
// bottom one 10 above the hidden floor line, 198 in this layout. Paddle events never count as an
// edge.
bool TForm1::OnEdge(Rebound edge) const
{
    switch (edge) {
    case Rebound::LeftEdge:
        return Label2->Left() == 0;
    case Rebound::RightEdge:
        return Label2->Left() == Form1->Width() - 15;
    case Rebound::TopEdge:
        return Label2->Top() == 0;
    case Rebound::BottomEdge:
        return Label2->Top() == Bevel5->Top() - 10;
    default:
        return false;
    }
}

std::exception_ptr TForm1::GameOver()
{
    // The caption already holds this game's hits if they beat the old best.
    bestScore = StrToInt(Label6->Caption());
    // A game whose store failed (a full disk, a file that may not be written) must still end:
    // the error waits for the end of the step, and the next game over tries the store again.
    std::exception_ptr storeError;
    try {
        StoreBestScore(kBestFile, bestScore);
    } catch (...) {
        storeError = std::current_exception();
    }
    // With the countdown off and a 500 ms title timer, the prompt blinks again; the hit count
    // resets and the ball goes home.
    countdownActive = 0;
    HITimer2->SetInterval(500);
    Panel2->SetVisible(true);
    Label3->SetCaption("0");
    Label2->SetLeft(kBallHomeLeft);
    Label2->SetTop(kBallHomeTop);
    Label1->SetVisible(true);
    HITimer2->SetEnabled(true);
    return storeError;
}

void TForm1::HITimer2Timer(TComponent*)
{
    // While no countdown runs, each tick only toggles the prompt, making it blink.
    if (countdownActive != 1) {
        Label8->SetVisible(!Label8->Visible());
        return;
    }
    PlayClip("count");
    Label1->SetCaption(IntToStr(StrToInt(Label1->Caption()) - 1));
    // From 3 this takes three 700 ms ticks; at 0 the digit is hidden and reset for the next game,
    // this timer stops, and the step timer restarts at 15 ms.
    if (Label1->Caption() == "0") {
        Label1->SetVisible(false);
        Label1->SetCaption("3");
        countdownActive = 0;
        HITimer2->SetEnabled(false);
        HITimer1->SetEnabled(false);
        HITimer1->SetInterval(15);
        HITimer1->SetEnabled(true);
    }
}

void TForm1::Panel2Click(TComponent*)
{
    // Makes the title timer count down at 700 ms a tick and uncovers the field.
    countdownActive = 1;
    HITimer2->SetInterval(700);
    Panel2->SetVisible(false);
}

void TForm1::FormMouseMove(TComponent*, TShiftState, int x, int y)
{
    // ShowCursor returns the display count, and the cursor hides while it is negative, so looping
    // until then hides it however often it was shown. The paddles then take the mouse position as
    // their left or top: top and bottom ones x, side ones y.
    while (ShowCursor(false) >= 0) {
    }
    Bevel1->SetLeft(x);
    Bevel2->SetLeft(x);
    Bevel3->SetTop(y);
    Bevel4->SetTop(y);
}

void TForm1::Panel2MouseMove(TComponent*, TShiftState, int, int)
{
    // Over the title screen the count is raised above zero so the cursor shows.
    while (ShowCursor(true) <= 0) {
    }
}
