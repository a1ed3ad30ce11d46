#pragma once

#include "ui/ZQRDesignCanvas.h"

#include <juce_graphics/juce_graphics.h>

// Geometry of the Send editor. Everything is designed on a fixed 560 x 1744 canvas and
// scaled by (window width / 560); integer rectangles round each coordinate to the nearest
// pixel with ties to even (juce::roundToInt), so 77.5 lands on 78 but 438.5 on 438.
namespace sendlayout
{
constexpr int kDesignWidth = 560;
constexpr int kDesignHeight = 1744;

using DesignRect = juce::Rectangle<float>;

// Controls
const DesignRect kUpdateButton { 170.0f, 22.0f, 220.0f, 30.0f };
const DesignRect kBusChip { 80.0f, 168.0f, 400.0f, 140.0f };
const DesignRect kTrimKnob { 216.0f, 424.0f, 128.0f, 128.0f };
const DesignRect kLinkKnob { 228.0f, 664.0f, 104.0f, 104.0f };
const DesignRect kDryWetKnob { 128.0f, 862.0f, 104.0f, 104.0f };
const DesignRect kSendToSumKnobAdvanced { 328.0f, 862.0f, 104.0f, 104.0f };
const DesignRect kSendToSumKnobCentred { 228.0f, 862.0f, 104.0f, 104.0f };
const DesignRect kDetHpfKnob { 128.0f, 1060.0f, 104.0f, 104.0f };
const DesignRect kDetLpfKnob { 328.0f, 1060.0f, 104.0f, 104.0f };
const DesignRect kAdvancedButton { 374.0f, 832.0f, 126.0f, 28.0f };
const DesignRect kMeter { 155.0f, 1224.0f, 250.0f, 326.0f };
const DesignRect kBypassButton { 150.0f, 1670.0f, 160.0f, 32.0f };
const DesignRect kSettingsButton { 326.0f, 1670.0f, 60.0f, 32.0f };

// Painted areas
const DesignRect kBusCaption { 80.0f, 138.0f, 400.0f, 24.0f };
const DesignRect kStatusStrip { 44.0f, 322.0f, 472.0f, 48.0f };
const DesignRect kSumRow { 44.0f, 374.0f, 472.0f, 40.0f };
const DesignRect kLinkBox { 44.0f, 624.0f, 472.0f, 186.0f };
const DesignRect kCohesionBox { 44.0f, 822.0f, 472.0f, 186.0f };
const DesignRect kDetectorBox { 44.0f, 1020.0f, 472.0f, 186.0f };
const DesignRect kAttackLamp { 77.5f, 1344.0f, 44.0f, 44.0f };
const DesignRect kReleaseLamp { 438.5f, 1344.0f, 44.0f, 44.0f };
const DesignRect kModeStrip { 44.0f, 1562.0f, 472.0f, 34.0f };

// Sum chips in the row under the status strip
constexpr int kMaxSumChips = 3;
constexpr float kSumChipWidth = 150.0f;
constexpr float kSumChipGap = 10.0f;


// Scale factor for a window of the given width.
double scaleForWidth (int width) noexcept;

// Window size for a UI scale (1.0 = design size).
juce::Point<int> editorSizeForScale (double scale) noexcept;

using zqrui::toPixels;

// Every rectangle the editor uses, in pixels, for one window width.
struct Rects
{
    double scale = 1.0;
    juce::Rectangle<int> updateButton, busChip, trimKnob, linkKnob, dryWetKnob, sendToSumKnob,
        detHpfKnob, detLpfKnob, advancedButton, meter, bypassButton, settingsButton;
    juce::Rectangle<int> busCaption, statusStrip, sumRow, linkBox, cohesionBox, detectorBox,
        attackLamp, releaseLamp, modeStrip;
};

Rects computeRects (int width, bool advanced) noexcept;

// Left edges (design units) of n Sum chips centred in the Sum row, n clamped to 0..kMaxSumChips.
juce::Array<float> sumChipLeftEdges (int n);
} // namespace sendlayout
