// What the Sum editor draws, checked in the pixels at the design's positions and colours
// (full size, so that one design unit is one pixel).

#include "SumEditorSupport.h"

#include "support/EditorProbes.h"
#include "ui/ZQRPalette.h"

using namespace sumeditortest;
using namespace zqrtest;

namespace
{
struct DrawingTest : EditorFixture
{
    void SetUp() override
    {
        EditorFixture::SetUp();
        editor->dismissTutorial (false);
        editor->setUiScale (1.0f);
        editor->setVisible (true);   // as in a host window: found by position, asks for repaints
        editor->getConnectionPanel().onceASecond = nullptr;
    }

    juce::Image render() { return renderComponent (*editor, juce::Colours::black); }
};

// Knob positions of the design at full size, left to right, and the Cohesion knob.
struct KnobAt { int x, y, size; const char* paramId; };
const KnobAt kKnobs[] = {
    { 72, 988, 72, "threshold" }, { 171, 988, 72, "ratio" }, { 271, 988, 72, "knee" }, { 370, 988, 72, "collapse" },
    { 469, 988, 72, "attack" },   { 569, 988, 72, "release" }, { 668, 988, 72, "lag" },
    { 867, 988, 72, "globaldethpf" }, { 966, 988, 72, "globaldetlpf" },
    { 1066, 988, 72, "makeup" },  { 1165, 988, 72, "mix" },    { 1265, 988, 72, "stereolink" },
    { 1187, 1274, 136, "unison" },
};

TEST_F (DrawingTest, DraggingEachKnobMovesItsOwnParameterOnly)
{
    auto& params = processor.getParameters();
    for (const auto& knob : kKnobs)
        processor.apvts.getParameter (knob.paramId)->setValueNotifyingHost (0.5f);

    for (const auto& knob : kKnobs)
    {
        const auto moved = parametersMovedByKnobAt (*editor, { knob.x + knob.size / 2, knob.y + knob.size / 2 }, params);
        ASSERT_TRUE (moved.has_value()) << "no knob where " << knob.paramId << " belongs";
        EXPECT_EQ (*moved, juce::StringArray (knob.paramId))
            << "dragging the knob at x " << knob.x << " (" << knob.paramId << ") moved " << moved->joinIntoString (", ");
    }
}

TEST_F (DrawingTest, LampsLightInTheirColoursAndGoDark)
{
    // Centres of the lamps under the attack, release and threshold knobs.
    struct Lamp { juce::Point<int> centre; juce::Colour colour; const char* name; };
    const Lamp lamps[] = { { { 505, 1103 }, zqrui::kAmber, "attack" },
                           { { 605, 1103 }, zqrui::kTeal, "release" },
                           { { 108, 1103 }, zqrui::kPink, "over" } };

    processor.timelineValid.store (true);
    processor.attacking.store (true);
    processor.releasing.store (true);
    processor.overThreshold.store (true);
    tickAt (100);
    auto image = render();
    for (const auto& lamp : lamps)
        EXPECT_GE (countNear (image, juce::Rectangle<int> (5, 5).withCentre (lamp.centre), lamp.colour, 30), 20) << lamp.name << " lit";

    processor.attacking.store (false);
    processor.releasing.store (false);
    processor.overThreshold.store (false);
    tickAt (200);
    image = render();
    for (const auto& lamp : lamps)
        EXPECT_EQ (countNear (image, juce::Rectangle<int> (5, 5).withCentre (lamp.centre), lamp.colour, 60), 0) << lamp.name << " dark";
}

TEST_F (DrawingTest, CollapseBarFillsFromTheLeft)
{
    // The bar under the Collapse knob spans x 374..439 at y 1096..1106; 2 dB is half of it.
    processor.timelineValid.store (true);
    processor.collapseDb.store (2.0f);
    tickAt (100);
    const auto image = render();
    EXPECT_GE (countNear (image, { 378, 1099, 22, 4 }, zqrui::kAmber, 30), 80) << "left half filled";
    EXPECT_EQ (countNear (image, { 414, 1099, 22, 4 }, zqrui::kAmber, 60), 0) << "right half empty";
}

TEST_F (DrawingTest, ConnectionPanelBarsFillGainReductionFromTheRightAndOutputFromTheLeft)
{
    // One live Send: its tile is (58, 277, 380.5, 130); the GR well spans x 192.5..304 and the
    // Out well 311..422.5, both at y 335..397.
    setParam (processor, "makeup", 0.0f);
    processor.timelineValid.store (true);
    setSends (1, { { 0, -20.0f } });
    processor.slotSendGrDb[0].store (6.0f);   // a quarter of 24 dB
    const auto image = render();

    const auto amber = zqrui::kAmber;
    EXPECT_GE (countNear (image, { 285, 350, 14, 30 }, amber, 40), 300) << "GR: the right quarter is filled";
    EXPECT_EQ (countNear (image, { 200, 350, 60, 30 }, amber, 60), 0) << "GR: the rest is empty";

    const auto cream = zqrui::kCream;   // Out: (-20 - 6 + 60) / 60 = 57 %, from the left
    EXPECT_GE (countNear (image, { 315, 350, 50, 30 }, cream, 40), 1000) << "Out: the left part is filled";
    EXPECT_EQ (countNear (image, { 385, 350, 30, 30 }, cream, 60), 0) << "Out: the right part is empty";
}

TEST_F (DrawingTest, GroupTitlesAndSectionCaptionsInTheirColours)
{
    const auto image = render();

    // Title strips of the knob groups and the lower boxes, and the captions above the selectors.
    struct Text { juce::Rectangle<int> area; juce::Colour colour; float alpha; const char* what; };
    const Text texts[] = {
        { { 65, 934, 383, 36 }, zqrui::kBrass, 1.0f, "DYNAMICS" },
        { { 463, 934, 383, 36 }, zqrui::kTeal, 1.0f, "TIMING" },
        { { 861, 934, 184, 36 }, zqrui::kTeal, 1.0f, "DETECTOR (group)" },
        { { 1059, 934, 284, 36 }, zqrui::kPink, 1.0f, "OUTPUT" },
        { { 58, 1234, 640, 36 }, zqrui::kCream, 0.66f, "DISTRIBUTION" },
        { { 720, 1234, 410, 36 }, zqrui::kCream, 1.0f, "TEMPO" },
        { { 1152, 1234, 206, 36 }, zqrui::kPink, 1.0f, "COHESION" },
        { { 86, 1274, 340, 26 }, zqrui::kCream, 0.66f, "LAW" },
        { { 452, 1280, 218, 26 }, zqrui::kCream, 0.66f, "DETECTOR (caption)" },
        { { 742, 1274, 366, 26 }, zqrui::kCream, 0.66f, "RELEASE SYNC" },
    };
    for (const auto& t : texts)
        EXPECT_GE (textPixels (image, t.area, t.colour, t.alpha), 25) << t.what;

    // And not in another title's colour.
    EXPECT_EQ (countNear (image, { 65, 934, 383, 36 }, zqrui::kTeal, 40), 0);
    EXPECT_EQ (countNear (image, { 1059, 934, 284, 36 }, zqrui::kTeal, 40), 0);
    EXPECT_EQ (countNear (image, { 463, 934, 383, 36 }, zqrui::kPink, 40), 0);
}

TEST_F (DrawingTest, TimerRepaintsCurveAndBusChipAfterAutomation)
{
    auto& recorder = RepaintRecorder::installOn (*editor);
    const auto before = render();

    // The host automates the curve's settings and the Bus; the editor's timer ticks once.
    setParam (processor, "threshold", -36.0f);
    setParam (processor, "ratio", 10.0f);
    setParam (processor, "bus", 5.0f);
    tickAt (100);

    const auto after = render();
    const auto screen = repaintedScreen (before, after, recorder.areas);
    juce::String repainted;
    for (const auto& area : recorder.areas)
        repainted << area.toString() << "; ";
    SCOPED_TRACE (("repainted: " + repainted).toStdString());
    const juce::Rectangle<int> curve (58, 472, 1564, 428), chip (330, 84, 200, 78);

    ASSERT_GT (differingPixels (before, after, curve), 500) << "the curve changed";
    ASSERT_GT (differingPixels (before, after, chip), 500) << "the chip changed";
    EXPECT_EQ (differingPixels (screen, after, curve), 0) << "the screen still shows the old curve";
    EXPECT_EQ (differingPixels (screen, after, chip), 0) << "the screen still shows the old Bus";
}
} // namespace
