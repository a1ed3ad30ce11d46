/*
 * Computes every editor rectangle by scaling fixed design-space coordinates by width /
 * kDesignWidth. kKnobRow describes the knob row group by group; computeRects splits the row's
 * width into equal slots, one per knob and one per Auto button, lays groups, knobs and the Auto
 * button into them, and records each knob's parameter ID beside its bounds. The lamps and the
 * collapse bar are then hung under knobs found by ID through Rects::knobBounds, so they depend on
 * the knobs being placed first.
 */
#include "sum/editor/SumEditorLayout.h"

#include <algorithm>

namespace sumlayout
{
const std::vector<GSpec> kKnobRow {
    { "Dynamics", 0, { { "threshold", "Threshold" }, { "ratio", "Ratio" }, { "knee", "Knee" }, { "collapse", "Collapse" } }, false },
    { "Timing", 2, { { "attack", "Attack" }, { "release", "Release" }, { "lag", "Lag" } }, true },
    { "Detector", 2, { { "globaldethpf", "HPF" }, { "globaldetlpf", "LPF" } }, false },
    { "Output", 1, { { "makeup", "Makeup" }, { "mix", "Mix" }, { "stereolink", "LR Link" } }, false },
};

// Counts 4 + (3 + 1) + 2 + 3 = 13 slots for the row above.
int knobRowSlots()
{
    int slots = 0;
    for (const auto& group : kKnobRow)
        slots += (int) group.knobs.size() + (group.hasAutoButton ? 1 : 0);
    return slots;
}

float scaleForWidth (int width) noexcept
{
    return (float) width / (float) kDesignWidth;
}

juce::Rectangle<int> Rects::knobBounds (const juce::String& paramId) const
{
    // An unknown ID yields an empty rectangle, which lampUnder and barUnder pass on as empty.
    for (size_t i = 0; i < knobIds.size() && i < knobs.size(); ++i)
        if (knobIds[i] == paramId)
            return knobs[i];
    return {};
}

juce::Rectangle<int> lampUnder (juce::Rectangle<int> knob, float s)
{
    if (knob.isEmpty())
        return {};

    const int cx = knob.getX() + knob.getWidth() / 2;
    // Side is 20% of the knob width but at least px(10, s); the lamp is centred horizontally under
    // the knob, its top px(36, s) below the knob's bottom.
    const float m = std::max (0.2f * (float) knob.getWidth(), (float) px (10.0f, s));
    return { juce::roundToInt ((float) cx - m / 2.0f), knob.getBottom() + px (36.0f, s),
             juce::roundToInt (m), juce::roundToInt (m) };
}

juce::Rectangle<int> barUnder (juce::Rectangle<int> knob, float s)
{
    if (knob.isEmpty())
        return {};

    const int cx = knob.getX() + knob.getWidth() / 2;
    // Bar is 90% of the knob width, at least px(24, s), and px(10, s) tall.
    const float w = std::max (0.9f * (float) knob.getWidth(), (float) px (24.0f, s));
    return { juce::roundToInt ((float) cx - w / 2.0f), knob.getBottom() + px (36.0f, s),
             juce::roundToInt (w), px (10.0f, s) };
}

Rects computeRects (int editorWidth)
{
    Rects r;
    const float s = scaleForWidth (editorWidth);
    r.scale = s;

    r.busCaption = toPixels (kBusCaption, s);
    r.busChip = toPixels (kBusChip, s);
    r.bypassButton = toPixels (kBypassButton, s);
    r.nullButton = toPixels (kNullButton, s);
    r.readoutArea = toPixels (kReadoutArea, s);

    const auto area = kReadoutArea;
    // Title is inset 18 left and 8 top and bottom, and at most 170 wide without crossing the right
    // inset.
    r.readoutTitle = toPixels ({ area.getX() + 18.0f, area.getY() + 8.0f,
                                 std::min (170.0f, area.getWidth() - 36.0f), area.getHeight() - 16.0f }, s);
    r.readoutValue = toPixels (area.withTrimmedLeft (18.0f).withTrimmedRight (18.0f).reduced (0.0f, 8.0f), s);
    r.readoutTitleFont = (float) px (18.0f, s);
    r.readoutValueFont = (float) px (30.0f, s);

    r.updateButton = toPixels (kUpdateButton, s);
    r.settingsButton = toPixels (kSettingsButton, s);
    r.connectionPanel = toPixels (kConnectionPanel, s);
    r.transferCurve = toPixels (kTransferCurve, s);
    r.meter = toPixels (kMeter, s);
    r.distributionBox = toPixels (kDistributionBox, s);
    r.lawSelector = toPixels (kLawSelector, s);
    r.detectorSelector = toPixels (kDetectorSelector, s);
    r.tempoBox = toPixels (kTempoBox, s);
    r.releaseSyncSelector = toPixels (kReleaseSyncSelector, s);
    r.cohesionBox = toPixels (kCohesionBox, s);

    // Knob row: equal slots across the row, one per knob and one per Auto button.
    const float unit = kKnobRowWidth / (float) knobRowSlots();
    // A knob fills 72% of its slot, capped at kMaxKnobSize.
    const float d = std::min (kMaxKnobSize, 0.72f * unit);
    float x0 = kKnobRowLeft;

    for (const auto& group : kKnobRow)
    {
        const int n = (int) group.knobs.size();
        // Timing, with its Auto button, spans 4 slots.
        const float gw = (float) (n + (group.hasAutoButton ? 1 : 0)) * unit;
        // The frame is inset 7 on each side, leaving a 14-unit gap between neighbouring groups.
        r.groups.push_back ({ group.title, toPixels ({ x0 + 7.0f, kGroupTop, gw - 14.0f, kGroupHeight }, s), group.accent });

        for (int k = 0; k < n; ++k)
        {
            // Knob k is centred in slot k of its group.
            r.knobs.push_back (toPixels ({ ((float) k + 0.5f) * unit + x0 - d / 2.0f, kKnobTop, d, d }, s));
            r.knobIds.push_back (group.knobs[(size_t) k].paramId);
        }

        // On the smallest editor the button takes nearly its whole slot, so that "AUTO" reads.
        const float autoWidth = s < 0.4f ? 0.96f * unit : 0.72f * unit;
        // The button takes slot n, after the group's knobs, and sits 0.36 of a knob diameter below
        // the knob tops.
        if (group.hasAutoButton)
            r.autoButton = toPixels ({ ((float) n + 0.5f) * unit + x0 - autoWidth / 2.0f, kKnobTop + 0.36f * d,
                                       autoWidth, 64.0f }, s);
        x0 += gw;
    }

    r.attackLamp = lampUnder (r.knobBounds ("attack"), s);
    r.releaseLamp = lampUnder (r.knobBounds ("release"), s);
    r.overLamp = lampUnder (r.knobBounds ("threshold"), s);
    r.collapseBar = barUnder (r.knobBounds ("collapse"), s);

    // Cohesion knob: a square centred in the box below its title.
    const auto inner = kCohesionBox.withTrimmedLeft (24.0f).withTrimmedRight (24.0f).withTrimmedTop (50.0f).withTrimmedBottom (14.0f);
    const float side = std::min (inner.getWidth(), inner.getHeight());
    r.cohesionKnob = toPixels (inner.withSizeKeepingCentre (side, side), s);
    return r;
}
} // namespace sumlayout
