/*
 * Tests the Sum editor through its accessors: its opening size and quick-start card, scale and
 * refresh choices that are stored and reused by the next editor, readout text from hover,
 * parameter changes and clicks, tooltips, the two-Sums and wrong-track warnings with their timing,
 * and the lamps, meter and buttons that follow processor status. Tests write processor atomics
 * directly and run the editor by calling timerCallback through tickAt at a chosen millisecond
 * time, so every time-dependent result is repeatable. Clicks and selector changes are dispatched
 * with pumpMessages before their result is read.
 */
#include "SumEditorSupport.h"

#include "prefs/ZQRSettings.h"
#include "prefs/ZQRUpdateCheck.h"

namespace juce
{
// Declared here so pumpMessages can dispatch queued messages by hand while the tests run outside a
// message loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

using namespace sumeditortest;

namespace
{
// Dispatches until nothing is pending. A triggerClick posts its click asynchronously, so without
// this loop the click's result would not be visible yet.
void pumpMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true)) {}
}

// Builds a mouse event at local point (2, 2), with c as both the event component and the
// originator, so mouseEnter and mouseExit can tell which control the pointer is on. Pressure and
// the other axes are 0, and there are 0 clicks.
juce::MouseEvent pointerEvent (juce::Component& c)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> at (2.0f, 2.0f);
    return { source, at, juce::ModifierKeys(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 0, false };
}

// Counts the begin and end gesture notifications and ignores value changes. It lets a test check
// that a bus move arrives as exactly one begin/end pair.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends) += 1; }
    int begins = 0, ends = 0;
};

// Built from its code point so the expected readout strings match the separator the editor puts
// between law and ratio.
const juce::String kMiddleDot = juce::String::charToString (0x00b7);
} // namespace

// The fixture removed the settings file, so the editor opens with defaults: half of 1680x1510, the
// threshold knob at 36 px, a fixed size, and a 15 Hz refresh.
TEST_F (ProcessorFixture, NewEditorOpensAtHalfSizeWithTheQuickStartCard)
{
    auto editor = std::make_unique<ZQRSumAudioProcessorEditor> (processor);
    EXPECT_EQ (editor->getWidth(), 840);
    EXPECT_EQ (editor->getHeight(), 755);
    EXPECT_EQ (editor->findKnob ("threshold")->getWidth(), 36);
    EXPECT_EQ (editor->findKnob ("unison")->getWidth(), 68);
    EXPECT_FALSE (editor->isResizable());
    EXPECT_TRUE (editor->isOpaque());
    EXPECT_EQ (editor->getUiPrefs().refreshHz, 15);
    EXPECT_TRUE (editor->isTimerRunning());

    EXPECT_TRUE (editor->isTutorialVisible());
    EXPECT_TRUE (editor->getTutorialCard().isVisible());
    EXPECT_EQ (editor->getTutorialCard().getBounds(), editor->getLocalBounds());
    // The 430x320 panel is centred: 205 + 215 = 420 is half of 840, and 217 + 160 = 377 is half of
    // 755, rounded down.
    EXPECT_EQ (editor->getTutorialCard().panelBounds, juce::Rectangle<float> (205.0f, 217.0f, 430.0f, 320.0f));

    // The button stays hidden until an update is known (see the last test), but its tooltip is
    // already set.
    EXPECT_FALSE (editor->getUpdateButton().isVisible());
    EXPECT_EQ (editor->getUpdateButton().getTooltip(), "A new version of ZQR is available. Click to go to the downloads page.");
}

// "Got It" hides the card for that editor only. "Don't show again" stores a flag for "sum" alone,
// so the third editor opens without the card, and "send" stays unset.
TEST_F (ProcessorFixture, QuickStartCardRemembersDontShowAgainOnly)
{
    {
        auto editor = std::make_unique<ZQRSumAudioProcessorEditor> (processor);
        editor->getTutorialCard().gotItButton.triggerClick();
        pumpMessages();
        EXPECT_FALSE (editor->isTutorialVisible());
        EXPECT_FALSE (editor->getTutorialCard().isVisible());
    }
    {
        auto editor = std::make_unique<ZQRSumAudioProcessorEditor> (processor);
        EXPECT_TRUE (editor->isTutorialVisible());   // "Got It" was for that editor only
        editor->getTutorialCard().dontShowButton.triggerClick();
        pumpMessages();
        EXPECT_FALSE (editor->isTutorialVisible());
    }
    EXPECT_TRUE (zqrupdate::loadTutorialSeen ("sum"));
    EXPECT_FALSE (zqrupdate::loadTutorialSeen ("send"));
    auto editor = std::make_unique<ZQRSumAudioProcessorEditor> (processor);
    EXPECT_FALSE (editor->isTutorialVisible());
}

TEST_F (EditorFixture, SettingsMenuScalesTheWholeEditorAndStoresIt)
{
    // At 0.75 the size is 1680 x 0.75 = 1260 wide, and 1510 x 0.75 = 1132.5 tall, kept as 1132.
    // The ratio knob is 72 x 0.75 = 54 px.
    editor->handleSettingsMenuResult (zqrupdate::kMenuScale75);
    EXPECT_EQ (editor->getWidth(), 1260);
    EXPECT_EQ (editor->getHeight(), 1132);
    EXPECT_EQ (editor->findKnob ("ratio")->getWidth(), 54);
    EXPECT_EQ (editor->getRects().groups.size(), 4u);
    EXPECT_FLOAT_EQ (zqrupdate::loadUiPrefs ("sum").uiScale, 0.75f);

    editor->handleSettingsMenuResult (zqrupdate::kMenuScale100);
    EXPECT_EQ (editor->getWidth(), 1680);
    EXPECT_EQ (editor->findKnob ("ratio")->getBounds(), juce::Rectangle<int> (171, 988, 72, 72));
    EXPECT_EQ (editor->getRects().groups.size(), 4u);   // rebuilt, not appended

    // The refresh choice is stored under "sum" just like the scale.
    editor->handleSettingsMenuResult (zqrupdate::kMenuRefresh60);
    EXPECT_EQ (zqrupdate::loadUiPrefs ("sum").refreshHz, 60);

    // A new editor opens as stored.
    editor->handleSettingsMenuResult (zqrupdate::kMenuScale75);
    // Built straight from the processor, this editor reads the stored preferences: 0.75 scale and
    // 60 Hz.
    ZQRSumAudioProcessorEditor second (processor);
    EXPECT_EQ (second.getWidth(), 1260);
    EXPECT_EQ (second.getHeight(), 1132);
    EXPECT_EQ (second.getUiPrefs().refreshHz, 60);
}

TEST_F (EditorFixture, RestingReadoutShowsLawRatioAndThreshold)
{
    // Resting text: the distribution law, then ratio and threshold at their defaults of 4.0:1 and
    // -18.0 dB.
    EXPECT_EQ (editor->getReadoutTitle(), "ZQR SUM");
    EXPECT_EQ (editor->getReadoutValue(), "Standard  " + kMiddleDot + "  4.0:1 @ -18.0 dB");

    // dist 3 shows as "Peer". resetReadout rebuilds the resting text from the new values.
    setParam (processor, "dist", 3.0f);
    setParam (processor, "ratio", 2.5f);
    editor->resetReadout();
    EXPECT_EQ (editor->getReadoutValue(), "Peer  " + kMiddleDot + "  2.5:1 @ -18.0 dB");
}

TEST_F (EditorFixture, HoverNamesTheParameterAndChangesNameTheKnob)
{
    auto& hpf = *editor->findKnob ("globaldethpf");

    // Hover writes the parameter's display name and its current text.
    editor->mouseEnter (pointerEvent (hpf));
    EXPECT_EQ (editor->getReadoutTitle(), "GLOBAL DETECTOR HPF");
    EXPECT_EQ (editor->getReadoutValue(), "Off");

    // A change while hovering writes the upper-cased parameter ID instead of the name, along with
    // the new value.
    setParam (processor, "globaldethpf", 120.0f);
    EXPECT_EQ (editor->getReadoutTitle(), "GLOBALDETHPF");
    EXPECT_EQ (editor->getReadoutValue(), "120 Hz");

    // Leaving the knob restores the resting text.
    editor->mouseExit (pointerEvent (hpf));
    EXPECT_EQ (editor->getReadoutTitle(), "ZQR SUM");
    EXPECT_EQ (editor->getReadoutValue(), "Standard  " + kMiddleDot + "  4.0:1 @ -18.0 dB");

    // Lag: its changes leave the readout alone, hovering still names it.
    setParam (processor, "lag", 40.0f);
    EXPECT_EQ (editor->getReadoutTitle(), "ZQR SUM");
    editor->mouseEnter (pointerEvent (*editor->findKnob ("lag")));
    EXPECT_EQ (editor->getReadoutTitle(), "LAG");
    EXPECT_EQ (editor->getReadoutValue(), "40 %");

    // Cohesion: component ID on change, parameter name on hover.
    setParam (processor, "unison", 25.0f);
    EXPECT_EQ (editor->getReadoutTitle(), "UNISON");
    EXPECT_EQ (editor->getReadoutValue(), "25 %");
    editor->mouseEnter (pointerEvent (*editor->findKnob ("unison")));
    EXPECT_EQ (editor->getReadoutTitle(), "COHESION");

    // Components without a parameter ID change nothing.
    editor->mouseEnter (pointerEvent (editor->getSettingsButton()));
    EXPECT_EQ (editor->getReadoutTitle(), "COHESION");
}

// The rows run in order and build on each other. Auto turns on, then off. The bus chip steps from
// 0 down to 15, then up to 0 again. Bypass is left on, which the check after the loop confirms.
TEST_F (EditorFixture, ButtonsChipAndSelectorsWriteTheReadout)
{
    struct Case { std::function<void()> act; const char* title; const char* value; };
    const Case cases[] = {
        { [&] { editor->getAutoButton().triggerClick(); }, "AUTO RELEASE", "on" },
        { [&] { editor->getAutoButton().triggerClick(); }, "AUTO RELEASE", "off" },
        { [&] { editor->getNullButton().triggerClick(); }, "NULL TEST", "processed - dry" },
        { [&] { editor->getNullButton().triggerClick(); }, "NULL TEST", "off" },
        { [&] { editor->getBypassButton().triggerClick(); }, "BYPASS", "on" },
        { [&] { editor->getBusChip().step (-1); }, "BUS", "15" },
        { [&] { editor->getBusChip().step (+1); }, "BUS", "0" },
        { [&] { editor->getDistSelector().onChange ("Density"); }, "DISTRIBUTION", "Density" },
        { [&] { editor->getDetectorSelector().onChange ("RMS"); }, "DETECTOR", "RMS" },
        { [&] { editor->getReleaseSyncSelector().onChange ("1/8T"); }, "RELEASE SYNC", "1/8T" },
    };
    for (const auto& c : cases)
    {
        c.act();
        // Clicks are dispatched asynchronously, so the queue is emptied before the readout is
        // compared.
        pumpMessages();
        EXPECT_EQ (editor->getReadoutTitle(), c.title);
        EXPECT_EQ (editor->getReadoutValue(), c.value);
    }
    EXPECT_GT (paramValue (processor, "bypass"), 0.5f);
}

TEST_F (EditorFixture, TooltipsOnTheControlsThatHaveThem)
{
    EXPECT_TRUE (editor->getBusChip().getTooltip().startsWith ("Bus id."));
    EXPECT_TRUE (editor->getMeter().getTooltip().startsWith ("The deepest reduction"));
    EXPECT_TRUE (editor->getReleaseSyncSelector().getTooltip().startsWith ("Locks Release"));
    EXPECT_TRUE (editor->findKnob ("collapse")->getTooltip().startsWith ("Adds up to 4 dB"));
    EXPECT_TRUE (editor->findKnob ("lag")->getTooltip().startsWith ("Delays when"));
    // What only the joint decision hears must say so: at Cohesion 0 % it changes nothing.
    for (const char* id : { "globaldethpf", "globaldetlpf", "stereolink" })
    {
        EXPECT_TRUE (editor->findKnob (id)->getTooltip().contains ("Nothing to hear at Cohesion 0 %")) << id;
        EXPECT_FALSE (editor->findKnob (id)->getTooltip().contains ("every Send detector")) << id;
    }
    EXPECT_TRUE (editor->getNullButton().getTooltip().endsWith ("Inert while bypassed."));
    // These controls have no tooltip at all.
    for (const char* id : { "threshold", "ratio", "attack", "makeup", "unison" })
        EXPECT_TRUE (editor->findKnob (id)->getTooltip().isEmpty()) << id;
    EXPECT_TRUE (editor->getDistSelector().getTooltip().isEmpty());
}

TEST_F (EditorFixture, TwoSumsWarningWaitsTwoSecondsAndShowsOncePerEpisode)
{
    // Bus 3 is taken, Bus 4 is free, and this Sum is in control, so the box offers a move to Bus
    // 4.
    setParam (processor, "bus", 3.0f);
    processor.firstFreeBus.store (4);
    processor.inControl.store (true);
    processor.otherSumOnBus.store (true);

    // The first tick with the condition starts the wait. At 12000 ms exactly 2000 ms have passed,
    // which is not enough; at 12001 the box appears. Later ticks in the same episode show nothing
    // more.
    tickAt (10000);
    tickAt (12000);   // exactly 2000 ms: not yet
    EXPECT_TRUE (twoSumsBoxes.empty());
    tickAt (12001);
    ASSERT_EQ (twoSumsBoxes.size(), 1u);
    tickAt (40000);
    EXPECT_EQ (twoSumsBoxes.size(), 1u);

    const auto& box = twoSumsBoxes[0];
    EXPECT_EQ (box.title(), "ZQR Sum: Two Sums on Bus 3");
    EXPECT_EQ (box.buttons(), juce::StringArray ({ "Move This Sum to Bus 4", "Ignore" }));
    EXPECT_TRUE (box.message().startsWith ("Another ZQR Sum is also set to Bus 3.\n\n"));
    EXPECT_TRUE (box.message().contains (juce::String::charToString (0x2014) + " currently this one. The other Sum's controls are doing nothing."));
    EXPECT_TRUE (box.message().endsWith ("Give each Sum its own Bus."));

    // A tick without the condition re-arms it; another 2 s with it shows it again.
    processor.otherSumOnBus.store (false);
    tickAt (40100);
    EXPECT_FALSE (editor->getWarningWatch().twoSumsTiming());
    processor.otherSumOnBus.store (true);
    processor.inControl.store (false);
    processor.firstFreeBus.store (-1);
    // With no free Bus and the other Sum in control, the second episode offers only "OK". It
    // starts at 40200 ms, and 42300 is 2100 ms later.
    tickAt (40200);
    tickAt (42300);
    ASSERT_EQ (twoSumsBoxes.size(), 2u);
    EXPECT_EQ (twoSumsBoxes[1].buttons(), juce::StringArray ({ "OK" }));
    EXPECT_TRUE (twoSumsBoxes[1].message().contains ("currently the other one. This Sum's controls are doing nothing."));
}

TEST_F (EditorFixture, TwoSumsTimingSurvivesTheMillisecondCounterWrapping)
{
    // The elapsed time is an unsigned 32-bit difference, so it stays right across the wrap:
    // 0xffffff00 to 0x100 is 0x200 = 512 ms, and to 0x800 is 0x900 = 2304 ms, past the 2000 ms
    // wait.
    processor.otherSumOnBus.store (true);
    tickAt (0xffffff00u);
    tickAt (0x00000100u);   // 512 ms later
    EXPECT_TRUE (twoSumsBoxes.empty());
    tickAt (0x00000800u);   // 2304 ms later
    EXPECT_EQ (twoSumsBoxes.size(), 1u);
}

TEST_F (EditorFixture, MoveButtonSetsTheBusInOneGestureAndIsSafeAfterTheEditorIsGone)
{
    auto* bus = processor.apvts.getParameter ("bus");
    GestureCounter gestures;
    bus->addListener (&gestures);

    // The callback receives the box's result. 0 leaves the bus unchanged. 1 writes Bus 4 in a
    // single begin/end gesture, and the bus chip follows.
    auto move = ZQRSumAudioProcessorEditor::makeTwoSumsCallback (editor.get(), 4);
    move (0);   // "Ignore" or closed
    EXPECT_EQ (paramValue (processor, "bus"), 0.0f);
    move (1);
    EXPECT_EQ (paramValue (processor, "bus"), 4.0f);
    EXPECT_EQ (editor->getBusChip().currentBus(), 4);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);

    // A callback made before the editor is destroyed and called after it does nothing: the bus
    // stays at 4.
    auto late = ZQRSumAudioProcessorEditor::makeTwoSumsCallback (editor.get(), 9);
    editor.reset();
    late (1);
    EXPECT_EQ (paramValue (processor, "bus"), 4.0f);
    // The listener is removed before the fixture destroys the processor.
    bus->removeListener (&gestures);
}

TEST_F (EditorFixture, WrongTrackWarningOncePerEpisode)
{
    // Each pair is (own input active, expected boxes so far). A run of active ticks shows the box
    // once; the inactive tick ends the episode, so the next active tick shows a second one: 0, 1,
    // 1, 1, 1, 2.
    const std::pair<bool, int> ticks[] = { { false, 0 }, { true, 1 }, { true, 1 }, { true, 1 }, { false, 1 }, { true, 2 } };
    juce::uint32 t = 100;
    for (const auto& [active, expected] : ticks)
    {
        processor.ownInputActive.store (active);
        tickAt (t += 100);
        EXPECT_EQ (wrongTrackBoxes, expected) << t;
    }
}

TEST_F (EditorFixture, NullIsDimmedAndDisabledWhileBypassed)
{
    // A tick applies the bypass state to the null button: disabled and dimmed while bypassed,
    // fully opaque and enabled again after.
    setParam (processor, "bypass", 1.0f);
    tickAt (100);
    EXPECT_FALSE (editor->getNullButton().isEnabled());
    EXPECT_NEAR (editor->getNullButton().getAlpha(), 0.42f, 0.005f);   // stored as a byte

    setParam (processor, "bypass", 0.0f);
    tickAt (200);
    EXPECT_TRUE (editor->getNullButton().isEnabled());
    EXPECT_FLOAT_EQ (editor->getNullButton().getAlpha(), 1.0f);
}

TEST_F (EditorFixture, StoppedTransportDarkensLampsKeepsCollapseAndHoldsTheMeter)
{
    // With the transport running, the lamps, collapse depth and meter follow the stored status.
    processor.timelineValid.store (true);
    processor.attacking.store (true);
    processor.overThreshold.store (true);
    processor.collapseDb.store (2.5f);
    processor.sendGrDb[0].store (6.0f);
    processor.sendGrDb[1].store (3.0f);
    tickAt (100);
    EXPECT_TRUE (editor->lampAttackOn());
    EXPECT_FALSE (editor->lampReleaseOn());
    EXPECT_TRUE (editor->lampOverOn());
    EXPECT_FLOAT_EQ (editor->collapseDepth(), 2.5f);
    EXPECT_FALSE (editor->getMeter().hold);
    EXPECT_FLOAT_EQ (editor->getMeter().getCurrentDb (0), 6.0f);

    // When the transport stops, the attack and over lamps go dark. Collapse depth keeps 2.5 even
    // though 0 is now stored, and the meter holds 6 dB instead of reading the new 0.
    processor.timelineValid.store (false);
    processor.sendGrDb[0].store (0.0f);
    processor.collapseDb.store (0.0f);
    tickAt (200);
    EXPECT_FALSE (editor->lampAttackOn());
    EXPECT_FALSE (editor->lampOverOn());
    EXPECT_FLOAT_EQ (editor->collapseDepth(), 2.5f);
    EXPECT_TRUE (editor->getMeter().hold);
    EXPECT_FLOAT_EQ (editor->getMeter().getCurrentDb (0), 6.0f);   // frozen on hold
}

TEST_F (EditorFixture, UpdateButtonShowsExactlyWhileAnUpdateIsKnown)
{
    // The update state is shared by the whole process, so its old value is saved here and put back
    // at the end for the tests that follow.
    auto& known = zqrupdate::updateState().updateAvailable;
    const bool before = known.load();

    known.store (true);
    // The visibility is only updated on a tick, so each change is followed by tickAt before it is
    // checked.
    tickAt (100);
    EXPECT_TRUE (editor->getUpdateButton().isVisible());
    EXPECT_EQ (editor->getUpdateButton().getButtonText(), "Update Available");

    known.store (false);
    tickAt (200);
    EXPECT_FALSE (editor->getUpdateButton().isVisible());
    known.store (before);
}
