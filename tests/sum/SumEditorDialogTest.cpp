// The real warning boxes, which need a display: run under Xvfb.

#include "SumEditorSupport.h"

#include <X11/Xlib.h>

namespace juce
{
// JUCE's message dispatch is declared here by hand so that pumpMessages can drain the system queue
// directly.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

using namespace sumeditortest;

namespace
{
// A bare X server refuses some of the window-manager properties JUCE sets; a plug-in host
// would normally tolerate that for us.
int tolerateXErrors (Display*, XErrorEvent*) { return 0; }
// The comma expression installs the handler during static initialisation, before any test opens a
// window; the bool exists only to hold that initialiser.
const auto installed = (XSetErrorHandler (tolerateXErrors), true);

void pumpMessages()
{
    // Fifty rounds, each draining until nothing is pending, let messages posted while handling
    // others, such as modal callbacks, run too.
    for (int i = 0; i < 50; ++i)
        while (juce::dispatchNextMessageOnSystemQueue (true)) {}
}

// Searches direct children only, so a box that is its own desktop window is not found here.
juce::AlertWindow* findBox (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* box = dynamic_cast<juce::AlertWindow*> (child))
            return box;
    return nullptr;
}

juce::Button* findButton (juce::Component& box, const juce::String& text)
{
    for (auto* child : box.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

struct DialogTest : ProcessorFixture
{
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        editor = std::make_unique<ZQRSumAudioProcessorEditor> (processor);
        // The timer is stopped and the clock replaced by nowMs, so each test decides when ticks
        // happen and what time they see.
        editor->stopTimer();
        editor->dismissTutorial (false);
        editor->millisecondClock = [this] { return nowMs; };
    }

    void TearDown() override
    {
        // The editor goes first, then any remaining modal boxes are cancelled and messages pumped,
        // so no box outlives its test.
        editor.reset();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpMessages();
    }

    void openTwoSumsBox (int freeBus)
    {
        processor.otherSumOnBus.store (true);
        processor.firstFreeBus.store (freeBus);
        // The other Sum is reported at 1000 ms and still present at 3001 ms, 2001 ms later; the
        // box is looked for only after the second tick and a message pump.
        nowMs = 1000;
        editor->timerCallback();
        nowMs = 3001;
        editor->timerCallback();
        pumpMessages();
    }

    juce::uint32 nowMs = 1;
    std::unique_ptr<ZQRSumAudioProcessorEditor> editor;
};
} // namespace

TEST_F (DialogTest, TwoSumsBoxOpensInsideTheEditorAndMovesTheSum)
{
    setParam (processor, "bus", 2.0f);
    openTwoSumsBox (4);

    auto* box = findBox (*editor);
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "ZQR Sum: Two Sums on Bus 2");
    EXPECT_EQ (box->getNumButtons(), 2);
    // The box is a child of the editor, so its centre must fall inside the editor's bounds.
    EXPECT_TRUE (editor->getLocalBounds().contains (box->getBounds().getCentre()));
    savePng (editor->createComponentSnapshot (editor->getLocalBounds()), "sum-editor-50-two-sums-box");

    auto* move = findButton (*box, "Move This Sum to Bus 4");
    ASSERT_NE (move, nullptr);
    ASSERT_NE (findButton (*box, "Ignore"), nullptr);
    move->triggerClick();
    // The button's handler is asynchronous: without pumping, the bus would still read 2 and the
    // box would still be a child.
    pumpMessages();

    EXPECT_EQ (paramValue (processor, "bus"), 4.0f);
    EXPECT_EQ (findBox (*editor), nullptr);
}

TEST_F (DialogTest, IgnoreLeavesTheBusAlone)
{
    setParam (processor, "bus", 2.0f);
    openTwoSumsBox (4);
    auto* box = findBox (*editor);
    ASSERT_NE (box, nullptr);
    findButton (*box, "Ignore")->triggerClick();
    pumpMessages();
    EXPECT_EQ (paramValue (processor, "bus"), 2.0f);
}

TEST_F (DialogTest, WithNoFreeBusTheBoxOnlySaysOk)
{
    // firstFreeBus -1 means no bus to offer, so only an OK button is expected.
    openTwoSumsBox (-1);
    auto* box = findBox (*editor);
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getNumButtons(), 1);
    EXPECT_NE (findButton (*box, "OK"), nullptr);
}

TEST_F (DialogTest, ClosingTheEditorWithTheBoxOpenIsSafe)
{
    setParam (processor, "bus", 2.0f);
    openTwoSumsBox (5);
    ASSERT_NE (findBox (*editor), nullptr);

    // Destroying the editor while its box is open must neither move the bus nor leave a modal
    // component registered.
    editor.reset();
    pumpMessages();
    EXPECT_EQ (paramValue (processor, "bus"), 2.0f);
    // No orphaned modal box is left behind to block the host's other editors.
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST_F (DialogTest, WrongTrackBoxIsAWindowOfItsOwn)
{
    const int before = juce::Desktop::getInstance().getNumComponents();
    processor.ownInputActive.store (true);
    editor->timerCallback();
    pumpMessages();

    juce::AlertWindow* box = nullptr;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* w = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
            box = w;

    ASSERT_NE (box, nullptr);
    // This box is a separate desktop component, so the desktop count grows by exactly one.
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), before + 1);
    EXPECT_EQ (box->getName(), "ZQR Sum: Wrong Track");
    EXPECT_EQ (box->getNumButtons(), 1);
    EXPECT_NE (findButton (*box, "OK"), nullptr);

    // Still active at the next tick: no second box.
    editor->timerCallback();
    pumpMessages();
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), before + 1);
}
