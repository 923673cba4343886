// Components: ownership, the end-of-loading list of a stored layout, and the order of destruction.

#include "platform/controls/Form.h"
#include "platform/controls/StdCtrls.h"
#include "platform/headless/HeadlessWindowSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Shared log that every Recording object appends to; SetUp clears it before each test, so each
// test sees only its own entries.
std::vector<std::string> journal;

// Wraps any component class so that its end of loading and its destruction are logged under its
// Name.
template <class Base> class Recording : public Base {
public:
    using Base::Base;
    // This runs before the base destructor, so Name() still answers, and entries appear in the
    // order the destructors are entered.
    ~Recording() override { journal.push_back("destroy " + this->Name()); }
    void Loaded() override
    {
        // The base's own end-of-loading work runs first, so this entry follows whatever that work
        // logs.
        Base::Loaded();
        journal.push_back("loaded " + this->Name());
    }
};

// A small form read like the game's: drawn elements, a panel with its own label, and two
// components without a visible part.
class LayoutForm : public TForm {
public:
    explicit LayoutForm(TComponent* owner) : TForm(owner)
    {
        // Everything read between BeginLayout and EndLayout is expected to get its Loaded call
        // only at EndLayout, in the order the first test checks.
        BeginLayout();
        SetName("Form");
        SetClientSize(100, 100);
        ReadElement<Recording<TLabel>>(this, "Ball", [](TLabel& l) { l.SetCaption("o"); });
        ReadElement<Recording<TBevel>>(this, "Paddle", [](TBevel&) {});
        // The panel's label is read with the panel as its parent, so it is nested inside the panel
        // rather than placed on the form.
        ReadElement<Recording<TPanel>>(this, "Panel", [this](TPanel& p) {
            ReadElement<Recording<TLabel>>(&p, "PanelLabel", [](TLabel& l) { l.SetCaption("x"); });
        });
        ReadComponent<Recording<TComponent>>("TimerA", [](TComponent&) {});
        ReadComponent<Recording<TComponent>>("TimerB", [](TComponent&) {});
        EndLayout();
    }
    // Logs "loaded form" after TForm::Loaded; the first test expects this entry before every
    // element's.
    void Loaded() override
    {
        TForm::Loaded();
        journal.push_back("loaded form");
    }
};

class ComponentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test runs against the headless window system, which TearDown removes again.
        SetWindowSystem(&windows);
        journal.clear();
    }
    void TearDown() override { SetWindowSystem(nullptr); }
    HeadlessWindowSystem windows;
};

TEST_F(ComponentTest, EndOfLoadingRunsInLayoutOrderWithTheFormFirstAndPanelsAfterTheirElements)
{
    LayoutForm form(nullptr);
    EXPECT_EQ(journal, (std::vector<std::string>{"loaded form", "loaded Ball", "loaded Paddle", "loaded PanelLabel",
                                                 "loaded Panel", "loaded TimerA", "loaded TimerB"}));
    for (int i = 0; i < form.ComponentCount(); ++i)
        EXPECT_FALSE(form.Components(i)->IsLoading()) << form.Components(i)->Name();
}

TEST_F(ComponentTest, DestroyingTheFormTakesTheVisualElementsFirstThenTheRestLastFirst)
{
    {
        LayoutForm form(nullptr);
        // Clears the loading entries so that only the destroy entries from leaving the scope
        // remain.
        journal.clear();
    }
    // The drawn elements and the panel with its label go first; then the components without a
    // visible part, the last in layout order first.
    ASSERT_EQ(journal.size(), 6u);
    // Only the set of the first four is checked, not their order, so they are sorted before
    // comparing.
    std::vector<std::string> visual(journal.begin(), journal.begin() + 4);
    std::sort(visual.begin(), visual.end());
    EXPECT_EQ(visual,
              (std::vector<std::string>{"destroy Ball", "destroy Paddle", "destroy Panel", "destroy PanelLabel"}));
    EXPECT_EQ(journal[4], "destroy TimerB");
    EXPECT_EQ(journal[5], "destroy TimerA");
}

TEST_F(ComponentTest, OwnerDestroysWhatItOwnsLastFirstAndForgetsWhatWasDestroyedEarlier)
{
    auto owner = std::make_unique<TComponent>(nullptr);
    // Each component is created with owner as its owner, so the owner's list holds them in
    // creation order: first, middle, last.
    new Recording<TComponent>(owner.get());
    auto* middle = new Recording<TComponent>(owner.get());
    new Recording<TComponent>(owner.get());
    owner->Components(0)->SetName("first");
    middle->SetName("middle");
    owner->Components(2)->SetName("last");
    // Deleting middle on its own takes it out of the owner's list, so the count drops from 3 to 2
    // and reset does not destroy it again.
    delete middle;
    EXPECT_EQ(owner->ComponentCount(), 2);
    owner.reset();
    EXPECT_EQ(journal, (std::vector<std::string>{"destroy middle", "destroy last", "destroy first"}));
}

TEST_F(ComponentTest, FreeNotificationTellsALinkedComponentOfTheOthersEnd)
{
    struct Watcher : TComponent {
        using TComponent::TComponent;
        TComponent* removed = nullptr;
        void Notification(TComponent* c, TOperation op) override
        {
            TComponent::Notification(c, op);
            if (op == TOperation::opRemove)
                removed = c;
        }
    };
    Watcher watcher(nullptr);
    auto* watched = new TComponent(nullptr);
    watcher.FreeNotification(watched);
    // The pointer is only compared afterwards, never dereferenced.
    delete watched;
    EXPECT_EQ(watcher.removed, watched);
}

TEST_F(ComponentTest, ComponentAsChecksTheClass)
{
    TComponent plain(nullptr);
    // The catch below also checks the exact message carried by the thrown exception.
    EXPECT_THROW(ComponentAs<TForm>(&plain), EInvalidCast);
    try {
        ComponentAs<TForm>(&plain);
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "無効なｸﾗｽ型ｷｬｽﾄ");
    }
}

}  // namespace
