/*
 * Checks computeRects, which turns an editor width into integer rectangles and font sizes. Results
 * at the full design width of 1680 are compared with the design grid, and results at other widths
 * with the scaled values. The group table kKnobRow, knobRowSlots and the indicator helpers
 * lampUnder and barUnder are checked against the same rectangles.
 */
#include "sum/editor/SumEditorLayout.h"

#include <gtest/gtest.h>

using namespace sumlayout;

TEST (SumEditorLayout, KnobRowAtFullScaleSitsOnTheDesignGrid)
{
    const auto r = computeRects (1680);

    // Knobs step about 99.4 px; the jump from 668 to 867 skips one slot, the one at x 768 that
    // holds the auto button, which is why 12 knobs need 13 slots.
    const int expectedX[] = { 72, 171, 271, 370, 469, 569, 668, 867, 966, 1066, 1165, 1265 };
    ASSERT_EQ (r.knobs.size(), std::size (expectedX));
    for (size_t i = 0; i < r.knobs.size(); ++i)
    {
        EXPECT_EQ (r.knobs[i], juce::Rectangle<int> (expectedX[i], 988, 72, 72)) << r.knobIds[i];
    }

    EXPECT_EQ (r.autoButton, juce::Rectangle<int> (768, 1014, 72, 64));
    EXPECT_EQ (r.cohesionKnob, juce::Rectangle<int> (1187, 1274, 136, 136));
    EXPECT_EQ (knobRowSlots(), 13);
}

TEST (SumEditorLayout, ScalesEveryBoundWithTiesToEven)
{
    struct Case { int width; int knob; juce::Rectangle<int> chip; juce::Rectangle<int> panel; float titleFont, valueFont; };
    // 840 is half scale and 1260 is three-quarter scale, so the 72 px knob becomes 36 and 54 px.
    const Case cases[] = {
        { 840, 36, { 165, 42, 100, 39 }, { 29, 91, 782, 138 }, 9.0f, 15.0f },
        { 1680, 72, { 330, 84, 200, 78 }, { 58, 182, 1564, 276 }, 18.0f, 30.0f },
        // 0.75: 247.5 -> 248 and 136.5 -> 136 (ties to even)
        { 1260, 54, { 248, 63, 150, 58 }, { 44, 136, 1173, 207 }, 14.0f, 22.0f },
    };

    for (const auto& c : cases)
    {
        const auto r = computeRects (c.width);
        for (const auto& knob : r.knobs)
            EXPECT_EQ (knob.getWidth(), c.knob) << c.width;
        EXPECT_EQ (r.busChip, c.chip) << c.width;
        EXPECT_EQ (r.connectionPanel, c.panel) << c.width;
        // Font sizes scale too: the 18 and 30 px fonts at full width become 9 and 15 at half
        // width, 14 and 22 at 0.75.
        EXPECT_EQ (r.readoutTitleFont, c.titleFont) << c.width;
        EXPECT_EQ (r.readoutValueFont, c.valueFont) << c.width;
    }
}

TEST (SumEditorLayout, GroupBoxesFollowTheKnobGroups)
{
    const auto r = computeRects (1680);
    ASSERT_EQ (r.groups.size(), 4u);

    const char* titles[] = { "Dynamics", "Timing", "Detector", "Output" };
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (r.groups[i].title, titles[i]);

    // Dynamics spans four slots from x 58: (65, 924, 4 x 99.38 - 14, 280).
    EXPECT_EQ (r.groups[0].bounds, juce::Rectangle<int> (65, 924, 384, 280));
    // The Output group uses accent 1.
    EXPECT_EQ (r.groups[3].accent, 1);

    // Every knob lies inside its group's box.
    size_t k = 0;
    // k walks r.knobs alongside the groups of kKnobRow, so r.knobs must list the knobs in group
    // order.
    for (size_t g = 0; g < kKnobRow.size(); ++g)
        for (size_t n = 0; n < kKnobRow[g].knobs.size(); ++n, ++k)
            EXPECT_TRUE (r.groups[g].bounds.contains (r.knobs[k])) << r.knobIds[k];
}

TEST (SumEditorLayout, IndicatorsHangUnderTheirKnobs)
{
    const auto r = computeRects (1680);
    // At full scale the lamp's 14 px side is centred on the knob's middle: 36 - 7 from the knob's
    // left edge, 36 px below it.
    const auto attack = r.knobBounds ("attack");

    // 72 px knob: lamp side 14.4 -> 14, 36 px under the knob, centred on it.
    EXPECT_EQ (r.attackLamp, juce::Rectangle<int> (attack.getX() + 36 - 7, attack.getBottom() + 36, 14, 14));
    EXPECT_EQ (r.overLamp.getY(), r.knobBounds ("threshold").getBottom() + 36);
    EXPECT_EQ (r.collapseBar.getWidth(), 65);   // 0.9 x 72 = 64.8
    EXPECT_EQ (r.collapseBar.getHeight(), 10);

    // Small windows keep the minimum sizes, scaled.
    const auto small = computeRects (504);
    EXPECT_EQ (small.collapseBar.getWidth(), 19);   // 21 px knob: 0.9 x 21 = 18.9, above 24 x 0.3 -> 7
    EXPECT_EQ (small.attackLamp.getWidth(), 4);     // max(0.2 x 21, 3) = 4.2

    // A knob that is not there leaves its indicator empty.
    EXPECT_TRUE (lampUnder ({}, 1.0f).isEmpty());
    EXPECT_TRUE (barUnder ({}, 1.0f).isEmpty());
}
