// What the Send editor draws, checked in the pixels at the design's positions and colours.
#include "SendEditorTestSupport.h"

#include "prefs/ZQRUpdateCheck.h"
#include "send/SendParameters.h"
#include "support/EditorProbes.h"
#include "support/TextAudit.h"
#include "support/TrackNameCases.h"
#include "ui/ZQRPalette.h"

using namespace sendeditortest;
using namespace zqrtest;

namespace
{
// AddGlobalTestEnvironment takes ownership of the new environment; the pointer is kept only so
// that the call runs during static initialisation, before any test.
const auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);

using SendDrawing = EditorFixture;

// Two published states used below: connected yields the status line "Connected to Sum on Bus 2"
// and has attack and release both lit; stranded sets bits for four Buses and serves as the no-Sum
// state in the menu-size test.
const Published connected { busBits ({ 2 }), 3, true, 1, false, 4.0f, 6.5f, 3.2f, true, true };
const Published stranded { busBits ({ 0, 5, 9, 12 }), 1, false, 0, false, 4.0f, 0.0f, 0.0f, false, false };

// The host's name ends the status line, whole or shortened with an ellipsis, always after the
// track's number; its colour marks the strip's left edge.
TEST_F (SendDrawing, TheHostsTrackNameAndColourShowInTheStatusStrip)
{
    open();
    setParam (sendparams::kBus, 2.0f);
    publish (connected);
    const auto number = "Send " + juce::String (processor.getSlot() + 1);
    const auto trackColour = juce::Colour (0xff3c8cdc);

    // Every track-name case is checked at full and at half UI scale, so the name must also fit,
    // whole or shortened, in the smaller strip.
    for (const float scale : { 1.0f, 0.5f })
    {
        editor->setUiScale (scale);
        for (const auto& c : trackNameCases())
        {
            processor.updateTrackProperties ({ c.name, trackColour });
            // Advancing the clock by 70 ms before each render lets the editor's tick pick up the
            // new track properties.
            tick (nowMs += 70);
            const auto r = renderAudited (*editor);
            const zqrui::DrawnText* line = nullptr;
            for (const auto& t : r.texts)
                if (t.wanted.startsWith ("Connected to Sum on Bus 2"))
                    line = &t;
            ASSERT_NE (line, nullptr) << c.what;
            const auto fit = textFitFailures (r);
            EXPECT_TRUE (fit.isEmpty()) << c.what << " at " << scale << ":\n" << fit.joinIntoString ("\n");
            EXPECT_TRUE (line->text.contains (number)) << c.what << ": " << line->text;
            // The shown name is whatever follows the last separator: two spaces, a middle dot
            // (UTF-8 C2 B7), two spaces. A name that itself contains the separator is cut there.
            const auto shownName = line->text.fromLastOccurrenceOf (juce::String::fromUTF8 ("  \xc2\xb7  "), false, false);
            EXPECT_TRUE (showsNameOrItsStart (shownName, c.name)) << c.what << " at " << scale;

            const auto strip = editor->getRects().statusStrip;
            // The colour mark is sought in a box 2 pixels wide and a third of the strip's height,
            // centred on the strip's left edge; two pixels within tolerance 12 are enough.
            EXPECT_GE (countNear (r.image, juce::Rectangle<int> (2, strip.getHeight() / 3).withCentre ({ strip.getX(), strip.getCentreY() }),
                                  trackColour, 12), 2)
                << c.what;
        }
    }

    // A host that takes the name away again leaves the number alone.
    processor.updateTrackProperties ({});
    tick (nowMs += 70);
    EXPECT_TRUE (editor->statusLineText().endsWith (number));
}

TEST_F (SendDrawing, DraggingEachKnobMovesItsOwnParameterOnly)
{
    setParam (sendparams::kAdvanced, 1.0f);
    open();
    editor->setUiScale (1.0f);
    editor->setVisible (true);   // as in a host window, so that a position finds its control

    struct KnobAt { int x, y, size; const char* paramId; };
    // Positions and sizes are at UI scale 1.0, and each drag starts at the knob's centre. For
    // example, the input trim knob is dragged from (216 + 64, 424 + 64) = (280, 488).
    const KnobAt knobs[] = { { 216, 424, 128, sendparams::kInputTrim }, { 228, 664, 104, sendparams::kStereoLink },
                             { 128, 862, 104, sendparams::kDryWet },    { 328, 862, 104, sendparams::kSendToSum },
                             { 128, 1060, 104, sendparams::kDetHpf },   { 328, 1060, 104, sendparams::kDetLpf } };

    auto& params = processor.getParameters();
    // All six parameters start from the same normalised value, so any one that a drag moves stands
    // out as changed.
    for (const auto& knob : knobs)
        processor.getParameterTree().getParameter (knob.paramId)->setValueNotifyingHost (0.5f);

    for (const auto& knob : knobs)
    {
        const auto moved = parametersMovedByKnobAt (*editor, { knob.x + knob.size / 2, knob.y + knob.size / 2 }, params);
        ASSERT_TRUE (moved.has_value()) << "no knob where " << knob.paramId << " belongs";
        // The drag must move exactly one parameter, the knob's own; any extra id in the list
        // fails.
        EXPECT_EQ (*moved, juce::StringArray (knob.paramId))
            << "dragging the knob at (" << knob.x << ", " << knob.y << ") moved " << moved->joinIntoString (", ");
    }
}

TEST_F (SendDrawing, LampsLightInTheirColoursAndGoDark)
{
    open();
    editor->setUiScale (1.0f);
    setParam (sendparams::kBus, 2.0f);

    struct Lamp { juce::Point<int> centre; juce::Colour colour; const char* name; };
    const Lamp lamps[] = { { { 100, 1366 }, zqrui::kAmber, "attack" }, { { 460, 1366 }, zqrui::kTeal, "release" } };

    publish (connected);
    // nowMs itself is not advanced here, so the later tick at nowMs + 140 comes 70 ms after this
    // one.
    tick (nowMs + 70);
    auto image = render();
    for (const auto& lamp : lamps)
        EXPECT_GE (countNear (image, juce::Rectangle<int> (9, 9).withCentre (lamp.centre), lamp.colour, 30), 70) << lamp.name << " lit";

    auto dark = connected;
    dark.attacking = dark.releasing = false;
    publish (dark);
    tick (nowMs + 140);
    image = render();
    // Going dark is checked with the wider tolerance of 60 and must leave no pixel near the colour
    // at all.
    for (const auto& lamp : lamps)
        EXPECT_EQ (countNear (image, juce::Rectangle<int> (9, 9).withCentre (lamp.centre), lamp.colour, 60), 0) << lamp.name << " dark";
}

TEST_F (SendDrawing, SectionCaptionsAreDrawn)
{
    open();
    editor->setUiScale (1.0f);
    const auto image = render();

    struct Text { juce::Rectangle<int> area; float alpha; const char* what; };
    // Each caption needs at least 25 cream pixels at its alpha inside its box. INPUT TRIM is
    // checked at 0.9, the others at 0.66.
    const Text texts[] = { { { 44, 634, 472, 22 }, 0.66f, "LR LINK" },
                           { { 44, 832, 472, 22 }, 0.66f, "COHESION" },
                           { { 44, 1030, 472, 22 }, 0.66f, "DETECTOR SIDECHAIN" },
                           { { 80, 138, 400, 24 }, 0.66f, "BUS" },
                           { { 0, 560, 560, 24 }, 0.9f, "INPUT TRIM" } };
    for (const auto& t : texts)
        EXPECT_GE (textPixels (image, t.area, zqrui::kCream, t.alpha), 25) << t.what;
}

TEST_F (SendDrawing, UpdateButtonShownAtOnceWhenANewerVersionIsAlreadyKnown)
{
    // The tutorial is marked seen and a newer version is already stored. The editor built next
    // must therefore show the button from its constructor, before any timer tick.
    home.writeSettings ([] { juce::StringPairArray v; v.set ("send_tutorialSeen", "1"); v.set ("latestKnownVersion", "99.0.0"); return v; }());
    editor = std::make_unique<ZQRSendAudioProcessorEditor> (processor);   // no timer tick yet

    EXPECT_TRUE (editor->getUpdateButton().isVisible());
    // At 50 % the button covers (85, 11, 110, 15): gold on both sides of its text.
    const auto image = render();
    // The two patches lie just inside the left and right ends of the button's box, which spans x
    // from 85 to 195.
    EXPECT_GE (countNear (image, { 88, 14, 6, 9 }, zqrui::kGold, 30), 30);
    EXPECT_GE (countNear (image, { 186, 14, 6, 9 }, zqrui::kGold, 30), 30);

    editor.reset();
    // The update state is shared, so it is reset along with the editor; otherwise later tests
    // would start with an update flagged.
    zqrupdate::updateState().updateAvailable = false;
}

struct Size { float scale; const char* name; };
const Size kMenuSizes[] = { { 0.3f, "30" }, { 0.5f, "50" }, { 0.6f, "60" }, { 0.75f, "75" }, { 1.0f, "100" } };

TEST_F (SendDrawing, EveryTextHoldsInItsBoxAtEveryMenuSize)
{
    processor.setRateAndBufferSizeDetails (48000.0, 600);
    processor.prepareToPlay (48000.0, 600);
    setParam (sendparams::kBus, 2.0f);
    setParam (sendparams::kDetHpf, 1000.0f);
    setParam (sendparams::kDetLpf, 12000.0f);
    open();

    struct State { const char* name; Published published; bool advanced, bypassed; };
    const State states[] = { { "connected-advanced", connected, true, false },
                             { "no-sum-basic-bypassed", stranded, false, true } };

    // Five sizes times two states give ten renders. Each is saved under a name such as
    // send-editor-50-connected-advanced, then checked for text that does not fit, is left out or
    // overlaps.
    for (const auto& size : kMenuSizes)
        for (const auto& state : states)
        {
            editor->setUiScale (size.scale);
            setParam (sendparams::kAdvanced, state.advanced ? 1.0f : 0.0f);
            setParam (sendparams::kBypass, state.bypassed ? 1.0f : 0.0f);
            publish (state.published);
            tick (nowMs += 70);

            const auto r = renderAudited (*editor);
            const auto name = juce::String (size.name) + "-" + state.name;
            savePng (r.image, "send-editor-" + name);
            const auto fit = textFitFailures (r);
            EXPECT_TRUE (fit.isEmpty()) << name << ":\n" << fit.joinIntoString ("\n");
            const auto omitted = unexpectedOmissions (r);
            EXPECT_TRUE (omitted.isEmpty()) << name << " left out: " << omitted.joinIntoString (", ");
            const auto overlaps = overlappingTexts (r);
            EXPECT_TRUE (overlaps.isEmpty()) << name << ":\n" << overlaps.joinIntoString ("\n");
        }
}

TEST_F (SendDrawing, QuickStartCardHoldsItsTextsAtEveryMenuSize)
{
    open (false);
    for (const auto& size : kMenuSizes)
    {
        editor->setUiScale (size.scale);
        // The card is rendered and saved at each size before its texts are audited. The dont-show
        // button's own text and the size name are passed to the audit.
        savePng (render(), "send-editor-" + juce::String (size.name) + "-quick-start");
        auto& card = editor->getTutorialCard();
        auditQuickStartCard (card, card.dontShowButton.getButtonText(), size.name);
    }
}
} // namespace
