// The Send editor driven through its processor's published values and parameters,
// painted headless.
#include "SendEditorTestSupport.h"

#include "send/editor/BusMismatchDialog.h"
#include "send/editor/SendEditorLayout.h"
#include "send/SendParameters.h"
#include "prefs/ZQRUpdateCheck.h"
#include "ui/ZQRPalette.h"

using namespace sendeditortest;

namespace
{
// This registers at static initialisation, so the JUCE GUI environment is set up for every test in
// this binary. gtest takes ownership of the object.
const auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);

const juce::String dot = juce::String::charToString ((juce::juce_wchar) 0x00b7);
const juce::String emDash = juce::String::charToString ((juce::juce_wchar) 0x2014);

using SendEditor = EditorFixture;

// A Sum is live only on Bus 2, the Bus the tests give the Send. It reads the decision in mode 1
// with a 4:1 ratio, has some reduction, and has the attack latch set.
const Published connected { busBits ({ 2 }), 3, true, 1, false, 4.0f, 6.5f, 3.2f, true, false };
// Sums sit on 0, 5, 9 and 12 but none on Bus 2, with no decision and no reduction, so the listed
// chips are Buses 0, 5 and 9.
const Published stranded { busBits ({ 0, 5, 9, 12 }), 1, false, 0, false, 4.0f, 0.0f, 0.0f, false, false };

TEST_F (SendEditor, ScreenshotsAtEachSizeConnectedOrNotAdvancedOrNot)
{
    // 48000 Hz with 600-sample blocks gives the 50 ms latency checked in LatencyText, so the
    // pictures show a non-zero figure.
    processor.setRateAndBufferSizeDetails (48000.0, 600);
    processor.prepareToPlay (48000.0, 600);
    setParam (sendparams::kBus, 2.0f);
    setParam (sendparams::kDetLpf, 20000.0f);
    setParam (sendparams::kDetHpf, 120.0f);
    open();

    // Every picture without a Sum before any with one: a meter on HOLD keeps the last reduction
    // it showed, and a Send that never had a Sum has shown none.
    struct Size { float scale; int w, h; const char* name; };
    for (bool isConnected : { false, true })
        for (auto size : { Size { 0.3f, 168, 523, "30" }, Size { 0.5f, 280, 872, "50" }, Size { 1.0f, 560, 1744, "100" } })
            for (bool advanced : { false, true })
            {
                editor->setUiScale (size.scale);
                setParam (sendparams::kAdvanced, advanced ? 1.0f : 0.0f);
                publish (isConnected ? connected : stranded);
                // The timer callback is where published values and a host-side Advanced change
                // reach the editor. Each call moves the injected clock 70 ms past the previous
                // tick.
                tick (nowMs + 70);

                // An assertion, so a wrongly sized editor ends the test before a misleading
                // picture is saved.
                ASSERT_EQ (editor->getWidth(), size.w);
                ASSERT_EQ (editor->getHeight(), size.h);
                EXPECT_EQ (editor->getDryWetKnob().isVisible(), advanced);

                const auto image = render();
                savePng (image, juce::String ("send-editor-") + size.name + (isConnected ? "-connected" : "-no-sum")
                                    + (advanced ? "-advanced" : "-basic"));
            }

    // auto copies the rectangles, so this full-scale snapshot from the last loop pass keeps its
    // values after the rescale. Both sets match the computeRects arithmetic.
    const auto lamps = editor->getRects();
    editor->setUiScale (0.3f);
    EXPECT_EQ (editor->getRects().attackLamp.getX(), 23);
    EXPECT_EQ (editor->getRects().releaseLamp.getX(), 132);
    EXPECT_EQ (lamps.attackLamp.getX(), 78); // at 100 %
}

TEST_F (SendEditor, ScreenshotWithQuickStartCardAndBypass)
{
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    // false leaves the tutorial-seen preference unwritten, so the quick-start card is shown.
    open (false);
    ASSERT_TRUE (editor->getTutorialCard().isVisible());
    setParam (sendparams::kBypass, 1.0f);
    publish (connected);
    tick (nowMs);
    savePng (render(), "send-editor-50-quick-start");

    editor->dismissTutorial (false);
    EXPECT_FALSE (editor->getTutorialCard().isVisible());
    savePng (render(), "send-editor-50-bypassed");
}

TEST_F (SendEditor, AdvancedModeSwitchesKnobsRangesAndCaptions)
{
    // This is set before the editor opens. The stored 20 lies below the basic range, which shows
    // how the knob treats such a value.
    setParam (sendparams::kSendToSum, 20.0f);
    open();
    editor->setUiScale (1.0f);
    auto& sendToSum = editor->getSendToSumKnob();

    // Basic: Dry/Wet hidden, Sum Drive centred over 50..100, a stored 20 acts and shows as 50.
    EXPECT_FALSE (editor->getDryWetKnob().isVisible());
    EXPECT_EQ (sendToSum.getBounds(), juce::Rectangle<int> (228, 862, 104, 104));
    EXPECT_DOUBLE_EQ (sendToSum.getMinimum(), 50.0);
    EXPECT_DOUBLE_EQ (sendToSum.getMaximum(), 100.0);
    EXPECT_DOUBLE_EQ (sendToSum.getInterval(), 0.1);
    EXPECT_DOUBLE_EQ (sendToSum.getValue(), 50.0);
    EXPECT_FLOAT_EQ (paramValue (sendparams::kSendToSum), 20.0f) << "showing 50 must not overwrite the stored value";
    EXPECT_TRUE (sendToSum.getTooltip().startsWith ("Sum Drive:"));

    // Joins each knob caption as LABEL=value in display order, so one string checks both which
    // knobs exist and what they show.
    auto labels = [this] {
        juce::StringArray out;
        for (const auto& c : editor->knobCaptions())
            out.add (c.label + "=" + c.value);
        return out.joinIntoString (", ");
    };
    EXPECT_EQ (labels(), "LINK=100 %, SUM DRIVE=50 %, HPF=Off, LPF=Off");

    // A click on "Advanced": Dry/Wet shown, Send to Sum moves right and opens to 0..100.
    editor->getAdvancedButton().setToggleState (true, juce::sendNotificationSync);
    // The toggle notifies synchronously, so the parameter and layout change at once. The host
    // change below instead needs a timer tick.
    EXPECT_FLOAT_EQ (paramValue (sendparams::kAdvanced), 1.0f);
    EXPECT_TRUE (editor->getDryWetKnob().isVisible());
    EXPECT_EQ (sendToSum.getBounds(), juce::Rectangle<int> (328, 862, 104, 104));
    EXPECT_DOUBLE_EQ (sendToSum.getMinimum(), 0.0);
    EXPECT_DOUBLE_EQ (sendToSum.getMaximum(), 100.0);
    // With the range opened to 0..100, the stored 20 is shown as it is.
    EXPECT_DOUBLE_EQ (sendToSum.getValue(), 20.0);
    EXPECT_TRUE (sendToSum.getTooltip().startsWith ("Send to Sum:"));
    EXPECT_EQ (labels(), "LINK=100 %, DRY/WET=100 %, TO SUM=20 %, HPF=Off, LPF=Off");

    // The host turning it off again (automation, preset) reaches the layout at the next tick.
    setParam (sendparams::kAdvanced, 0.0f);
    tick (nowMs + 70);
    EXPECT_FALSE (editor->getDryWetKnob().isVisible());
    EXPECT_EQ (sendToSum.getBounds(), juce::Rectangle<int> (228, 862, 104, 104));
    EXPECT_DOUBLE_EQ (sendToSum.getValue(), 50.0);
}

TEST_F (SendEditor, StatusStripTextsAndSumChips)
{
    open();
    editor->setUiScale (1.0f);

    // The number is the track's on the Sum's tiles too: its slot's, whatever its position.
    const auto number = juce::String (processor.getSlot() + 1);
    ASSERT_GE (processor.getSlot(), 0);
    struct Case { int bus; Published published; juce::String text; std::vector<int> chips; };
    // Chips are listed only while this Bus has no Sum. The second case also has a Sum on 7 yet
    // lists none. The last case has no Sum anywhere and also lists none.
    const std::vector<Case> cases {
        { 2, { busBits ({ 2 }), 3 }, "Connected to Sum on Bus 2  " + dot + "  Send " + number, {} },
        { 2, { busBits ({ 2, 7 }), 0 }, "Connected to Sum on Bus 2", {} },
        { 2, { busBits ({ 0, 5, 9, 12 }), 1 }, "No Sum found on Bus 2.", { 0, 5, 9 } },
        { 4, { busBits ({ 11 }), 1 }, "No Sum found on Bus 4.", { 11 } },
        { 0, { 0, 0 }, "No Sum found on Bus 0.", {} },
    };

    for (const auto& c : cases)
    {
        setParam (sendparams::kBus, (float) c.bus);
        publish (c.published);
        tick (nowMs + 70);
        EXPECT_EQ (editor->statusLineText(), c.text);
        const auto listed = editor->listedSumBuses();
        EXPECT_EQ (std::vector<int> (listed.begin(), listed.end()), c.chips) << c.text;
    }
}

TEST_F (SendEditor, SumChipsAreDrawnInTheirBusColoursAtTheirPositions)
{
    open();
    editor->setUiScale (1.0f);
    setParam (sendparams::kBus, 2.0f);
    publish (stranded);
    tick (nowMs);
    // The chip x positions below are the three-chip left edges from sumChipLeftEdges at full
    // scale.
    const auto image = render();

    struct Chip { int x, bus; };
    for (auto chip : { Chip { 45, 0 }, Chip { 205, 5 }, Chip { 365, 9 } })
    {
        // Just inside the chip's left edge, past its outline, at mid-height.
        EXPECT_LE (distance (image.getPixelAt (chip.x + 6, 394), zqrui::busColour (chip.bus)), 8) << "Bus " << chip.bus;
        // The pixel three to the left of the edge must differ, so a chip drawn too far left fails
        // instead of passing on colour alone.
        EXPECT_GT (distance (image.getPixelAt (chip.x - 3, 394), zqrui::busColour (chip.bus)), 8) << "Bus " << chip.bus;
    }
    // Only three chips: nothing in Bus 12's colour to the right of the third.
    EXPECT_EQ (countNear (image, { 520, 374, 40, 40 }, zqrui::busColour (12), 8), 0);
}

TEST_F (SendEditor, MismatchDialogTiming)
{
    setParam (sendparams::kBus, 2.0f);
    open();
    publish (stranded);

    // The clock is injected, so these ticks are the only time the watch sees. The first, at 10000,
    // starts the wait.
    tick (10000); // mismatch first seen
    tick (11000);
    tick (12000);
    EXPECT_TRUE (dialogs.empty()) << "exactly 2 s is not yet more than 2 s";
    tick (12001);
    ASSERT_EQ (dialogs.size(), 1u);
    EXPECT_EQ (dialogs[0].bus, 2);
    EXPECT_EQ (dialogs[0].target, 0);
    for (juce::uint32 t = 12100; t < 30000; t += 1000)
        tick (t);
    EXPECT_EQ (dialogs.size(), 1u) << "once per continuous mismatch";

    // The Sum comes to this Bus, then leaves again after 1.5 s: a new 2 s wait.
    publish (connected);
    // One tick with the Sum present ends the mismatch. The stranded tick at 31500 then starts a
    // fresh wait, so the dialog is due only after 33500.
    tick (30000);
    publish (stranded);
    tick (31500);
    tick (33400);
    EXPECT_EQ (dialogs.size(), 1u);
    // 33501 is 2001 ms after 31500, just over the limit.
    tick (33501);
    EXPECT_EQ (dialogs.size(), 2u);

    // No Sum anywhere: never a dialog.
    publish (Published {});
    // With no Sum anywhere there is no Bus to propose, so ten seconds of ticks add no dialog.
    for (juce::uint32 t = 40000; t < 50000; t += 500)
        tick (t);
    EXPECT_EQ (dialogs.size(), 2u);
}

// Counts value changes and gesture begins and ends, to check that a fix arrives as one complete
// host gesture.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
    int changes = 0, begins = 0, ends = 0;
};

TEST_F (SendEditor, MismatchAnswers)
{
    setParam (sendparams::kBus, 2.0f);
    open();
    auto* bus = processor.getParameterTree().getParameter (sendparams::kBus);
    GestureCounter counter;
    bus->addListener (&counter);

    // handleResult takes a SafePointer, which becomes null once the editor is deleted; the last
    // case relies on that.
    juce::Component::SafePointer<ZQRSendAudioProcessorEditor> weak (editor.get());
    // Ignore leaves the Bus at 2 and notifies nothing; the proposed Bus 5 is discarded.
    busmismatchdialog::handleResult (weak, 5, busmismatchdialog::kIgnoreResult);
    EXPECT_FLOAT_EQ (paramValue (sendparams::kBus), 2.0f);
    EXPECT_EQ (counter.changes, 0);

    // Fix Now sets Bus 5 inside a single begin, change and end gesture.
    busmismatchdialog::handleResult (weak, 5, busmismatchdialog::kFixNowResult);
    EXPECT_FLOAT_EQ (paramValue (sendparams::kBus), 5.0f);
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.changes, 1);
    EXPECT_EQ (counter.ends, 1);

    // An answer arriving after the window was closed changes nothing.
    editor.reset();
    busmismatchdialog::handleResult (weak, 9, busmismatchdialog::kFixNowResult);
    EXPECT_FLOAT_EQ (paramValue (sendparams::kBus), 5.0f);
    EXPECT_EQ (counter.changes, 1);
    // Removed while both still exist: the parameter belongs to the fixture's processor and
    // outlives this local counter.
    bus->removeListener (&counter);
}

TEST (SendEditorDialog, OptionsNameTheBusesAndOfferFixNowThenIgnore)
{
    juce::Component owner;
    // This asks about Bus 2 with a Sum on Bus 0. The body opens with the same mismatch text that
    // sendstatus builds.
    const auto options = busmismatchdialog::makeOptions (&owner, 2, 0);
    EXPECT_EQ (options.getTitle(), "ZQR Send: Bus Mismatch");
    EXPECT_EQ (options.getIconType(), juce::MessageBoxIconType::WarningIcon);
    ASSERT_EQ (options.getNumButtons(), 2);
    EXPECT_EQ (options.getButtonText (0), "Fix Now");
    EXPECT_EQ (options.getButtonText (1), "Ignore");
    EXPECT_TRUE (options.getMessage().startsWith ("This Send is on Bus 2, but no Sum is live there right now. "
                                                  "A Sum is live on Bus 0 instead.\n\n"));
    EXPECT_EQ (options.getAssociatedComponent(), &owner);
}

TEST_F (SendEditor, MeterCaptionHoldAndLamps)
{
    open();
    // The Bus change reaches the editor at the first tick inside the loop.
    setParam (sendparams::kBus, 2.0f);

    struct Case { Published p; const char* caption; bool hold, attack, release; };
    // Fields follow Published: mask, index, decisionRead, mode, nullActive, ratio, the two
    // reduction figures, attacking and releasing. An unread decision holds the meter and darkens
    // both lamps even with the releasing latch set. Mode 0 drops the ratio but keeps the lamps,
    // and 7.26 shows as 7.3.
    const std::vector<Case> cases {
        { { busBits ({ 2 }), 1, true, 1, false, 4.0f, 5.0f, 5.0f, true, false }, "Gain Reduction  4.0:1", false, true, false },
        { { busBits ({ 2 }), 1, false, 1, false, 4.0f, 5.0f, 5.0f, true, true }, "Gain Reduction (Track)", true, false, false },
        { { busBits ({ 2 }), 1, true, 0, false, 4.0f, 5.0f, 5.0f, false, true }, "Gain Reduction (Track)", false, false, true },
        { { busBits ({ 2 }), 1, true, 1, false, 7.26f, 5.0f, 5.0f, true, true }, "Gain Reduction  7.3:1", false, true, true },
    };
    for (const auto& c : cases)
    {
        publish (c.p);
        tick (nowMs + 70);
        EXPECT_EQ (editor->getMeter().label, c.caption);
        EXPECT_EQ (editor->getMeter().hold, c.hold) << c.caption;
        EXPECT_EQ (editor->lampAttackOn(), c.attack) << c.caption;
        EXPECT_EQ (editor->lampReleaseOn(), c.release) << c.caption;
    }
}

TEST_F (SendEditor, ModeChipShowsNullWhateverTheModeAndADashWithoutSum)
{
    open();
    setParam (sendparams::kBus, 3.0f);
    for (int mode = 0; mode < 4; ++mode)
    {
        // Only the first five fields are given; the rest keep Published's defaults.
        publish ({ busBits ({ 3 }), 1, true, mode, true });
        tick (nowMs + 70);
        EXPECT_EQ (editor->modeChipText(), "NULL") << mode;
    }
    publish ({ busBits ({ 3 }), 1, true, 2, false });
    tick (nowMs + 70);
    EXPECT_EQ (editor->modeChipText(), "DENSITY");
    // A Sum on Bus 4 only, while the Send is on 3, counts as no Sum here, so the dash wins over
    // the active null.
    publish ({ busBits ({ 4 }), 1, false, 2, true });
    tick (nowMs + 70);
    EXPECT_EQ (editor->modeChipText(), emDash);
}

TEST_F (SendEditor, LatencyText)
{
    open();
    EXPECT_EQ (editor->latencyText(), "0 ms  " + dot + "  PDC compensated") << "no sample rate yet";
    processor.setRateAndBufferSizeDetails (48000.0, 600); // as a host does before preparing
    processor.prepareToPlay (48000.0, 600);               // 4 blocks of 600 = 2400 samples
    EXPECT_EQ (editor->latencyText(), "50 ms  " + dot + "  PDC compensated");
}

TEST_F (SendEditor, DetectorFilterAtItsOffEndIsDimmed)
{
    open();
    editor->setUiScale (1.0f);
    const auto hpfValueArea = juce::Rectangle<int> (108, 1188, 144, 22); // under the HPF knob

    struct Case { float hz; const char* text; bool dimmed; };
    int brassPixels[2] {};
    // 20 Hz is the HPF's off end and reads Off, dimmed. 1000 Hz reads 1.00 kHz in the normal
    // colour.
    for (auto c : { Case { 20.0f, "Off", true }, Case { 1000.0f, "1.00 kHz", false } })
    {
        setParam (sendparams::kDetHpf, c.hz);
        const auto captions = editor->knobCaptions();
        const auto hpf = std::find_if (captions.begin(), captions.end(), [] (const auto& k) { return k.label == "HPF"; });
        ASSERT_NE (hpf, captions.end());
        EXPECT_EQ (hpf->value, c.text);
        EXPECT_EQ (hpf->dimmed, c.dimmed);
        // Index 0 holds the dimmed case and index 1 the lit case, so the checks below do not
        // depend on loop order.
        brassPixels[c.dimmed ? 0 : 1] = countNear (render(), hpfValueArea, zqrui::kBrass, 24);
    }
    EXPECT_EQ (brassPixels[0], 0) << "\"Off\" is drawn in the dim cream, not brass";
    EXPECT_GT (brassPixels[1], 20);
}

TEST_F (SendEditor, FirstOpenUsesDefaultsAndTheSettingsMenuResizes)
{
    open (false);
    // With no stored scale, the editor opens at 280 x 872, the 0.5 menu size, refreshing at 15 Hz.
    EXPECT_EQ (editor->getWidth(), 280);
    EXPECT_EQ (editor->getHeight(), 872);
    EXPECT_EQ (editor->getTimerInterval(), 1000 / 15);
    EXPECT_TRUE (editor->getTutorialCard().isVisible());
    EXPECT_EQ (editor->getTutorialCard().getBounds(), editor->getLocalBounds());

    editor->handleSettingsMenuResult (zqrupdate::kMenuScale75);
    EXPECT_EQ (editor->getWidth(), 420);
    EXPECT_EQ (editor->getHeight(), 1308);
    // The rectangles follow the new scale, checked against toPixels of the full-size bus chip at
    // 0.75.
    EXPECT_EQ (editor->getRects().busChip, sendlayout::toPixels (sendlayout::kBusChip, 0.75));
    // The card is resized with the editor and still covers it.
    EXPECT_EQ (editor->getTutorialCard().getBounds(), editor->getLocalBounds());
    editor->handleSettingsMenuResult (zqrupdate::kMenuRefresh60);
    // 1000 / 60 is integer division, giving 16 ms.
    EXPECT_EQ (editor->getTimerInterval(), 1000 / 60);

    editor->getTutorialCard().onDismiss (true); // "Don't Show Again"
    EXPECT_FALSE (editor->getTutorialCard().isVisible());

    // A new editor comes back at the stored size and rate, without the card.
    editor = std::make_unique<ZQRSendAudioProcessorEditor> (processor);
    EXPECT_EQ (editor->getWidth(), 420);
    EXPECT_EQ (editor->getTimerInterval(), 1000 / 60);
    EXPECT_FALSE (editor->getTutorialCard().isVisible());
}

TEST_F (SendEditor, BusChipStepsOnlyThroughBusesWithASum)
{
    open();
    setParam (sendparams::kBus, 3.0f);
    publish ({ busBits ({ 5, 11 }) });
    tick (nowMs);
    // From Bus 3, with Sums on 5 and 11, the chip goes up to 5, then to 11, then wraps to 5 rather
    // than 3.
    editor->getBusChip().step (+1);
    EXPECT_FLOAT_EQ (paramValue (sendparams::kBus), 5.0f);
    editor->getBusChip().step (+1);
    EXPECT_FLOAT_EQ (paramValue (sendparams::kBus), 11.0f);
    editor->getBusChip().step (+1);
    EXPECT_FLOAT_EQ (paramValue (sendparams::kBus), 5.0f) << "Bus 3 left the set once the Send moved away";
}

TEST_F (SendEditor, UpdateButtonFollowsTheCachedFlag)
{
    open();
    // The flag is state outside the editor, read at each tick. The test ends with it false, so
    // later tests see it cleared.
    zqrupdate::updateState().updateAvailable = true;
    tick (nowMs);
    EXPECT_TRUE (editor->getUpdateButton().isVisible());
    zqrupdate::updateState().updateAvailable = false;
    tick (nowMs + 70);
    EXPECT_FALSE (editor->getUpdateButton().isVisible());
}
} // namespace
