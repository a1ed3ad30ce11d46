/*
 * Turns the fixed design-unit layout into pixel rectangles for one window width. The scale comes
 * from the width alone, and the matching height follows from editorSizeForScale.
 */
#include "send/editor/SendEditorLayout.h"

namespace sendlayout
{
double scaleForWidth (int width) noexcept
{
    // Example: a 280-pixel-wide window gives 0.5. A width of 0 gives 0, which collapses every
    // rectangle.
    return (double) width / (double) kDesignWidth;
}

juce::Point<int> editorSizeForScale (double scale) noexcept
{
    // At scale 0.5 this gives 280 x 872.
    return { juce::roundToInt (kDesignWidth * scale), juce::roundToInt (kDesignHeight * scale) };
}

Rects computeRects (int width, bool advanced) noexcept
{
    Rects r;
    const auto s = scaleForWidth (width);
    r.scale = s;
    r.updateButton = toPixels (kUpdateButton, s);
    r.busChip = toPixels (kBusChip, s);
    r.trimKnob = toPixels (kTrimKnob, s);
    r.linkKnob = toPixels (kLinkKnob, s);
    r.dryWetKnob = toPixels (kDryWetKnob, s);
    // In advanced mode the Send-to-Sum knob moves to x 328, opposite Dry/Wet at 128. Otherwise it
    // sits at 228, centred on the 560-wide canvas.
    r.sendToSumKnob = toPixels (advanced ? kSendToSumKnobAdvanced : kSendToSumKnobCentred, s);
    r.detHpfKnob = toPixels (kDetHpfKnob, s);
    r.detLpfKnob = toPixels (kDetLpfKnob, s);
    r.advancedButton = toPixels (kAdvancedButton, s);
    r.meter = toPixels (kMeter, s);
    r.bypassButton = toPixels (kBypassButton, s);
    r.settingsButton = toPixels (kSettingsButton, s);
    r.busCaption = toPixels (kBusCaption, s);
    r.statusStrip = toPixels (kStatusStrip, s);
    r.sumRow = toPixels (kSumRow, s);
    r.linkBox = toPixels (kLinkBox, s);
    r.cohesionBox = toPixels (kCohesionBox, s);
    r.detectorBox = toPixels (kDetectorBox, s);
    r.attackLamp = toPixels (kAttackLamp, s);
    r.releaseLamp = toPixels (kReleaseLamp, s);
    r.modeStrip = toPixels (kModeStrip, s);
    return r;
}

juce::Array<float> sumChipLeftEdges (int n)
{
    // Clamping keeps n = 0 harmless: total becomes -10, but the loop adds nothing.
    n = juce::jlimit (0, kMaxSumChips, n);
    juce::Array<float> xs;
    // Example with n = 3: total = 3*150 + 2*10 = 470. The row's centre is 44 + 236 = 280, so the
    // edges are 45, 205 and 365.
    const auto total = kSumChipWidth * (float) n + kSumChipGap * (float) (n - 1);
    auto x = kSumRow.getCentreX() - total / 2.0f;
    for (int i = 0; i < n; ++i, x += kSumChipWidth + kSumChipGap)
        xs.add (x);
    return xs;
}
} // namespace sendlayout
