#pragma once

#include "ui/ZQRDesignCanvas.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

// Geometry of the Sum editor. Everything is designed on a fixed 1680 x 1510 canvas and scaled
// by (window width / 1680). Integer rectangles round x, y, width and height separately to the
// nearest pixel with ties to even (juce::roundToInt), so a 1132.5 lands on 1132.
namespace sumlayout
{
constexpr int kDesignWidth = 1680;
constexpr int kDesignHeight = 1510;

using DesignRect = juce::Rectangle<float>;

// Header
const DesignRect kBusCaption { 330.0f, 54.0f, 200.0f, 24.0f };
const DesignRect kBusChip { 330.0f, 84.0f, 200.0f, 78.0f };
const DesignRect kBypassButton { 556.0f, 92.0f, 150.0f, 62.0f };
const DesignRect kNullButton { 722.0f, 92.0f, 150.0f, 62.0f };
const DesignRect kReadoutArea { 965.0f, 66.0f, 565.0f, 98.0f };
const DesignRect kUpdateButton { 1360.0f, 34.0f, 200.0f, 34.0f };
const DesignRect kSettingsButton { 1562.0f, 112.0f, 74.0f, 74.0f };
const DesignRect kBrandLine { 60.0f, 145.0f, 420.0f, 22.0f };

// Displays
const DesignRect kConnectionPanel { 58.0f, 182.0f, 1564.0f, 276.0f };
const DesignRect kTransferCurve { 58.0f, 472.0f, 1564.0f, 428.0f };
const DesignRect kMeter { 1380.0f, 924.0f, 242.0f, 500.0f };

// Bottom row
const DesignRect kDistributionBox { 58.0f, 1224.0f, 640.0f, 200.0f };
const DesignRect kLawSelector { 86.0f, 1304.0f, 340.0f, 78.0f };
const DesignRect kDetectorSelector { 452.0f, 1310.0f, 218.0f, 66.0f };
const DesignRect kTempoBox { 720.0f, 1224.0f, 410.0f, 200.0f };
const DesignRect kReleaseSyncSelector { 742.0f, 1304.0f, 366.0f, 78.0f };
const DesignRect kCohesionBox { 1152.0f, 1224.0f, 206.0f, 200.0f };

// Knob row
constexpr float kKnobRowLeft = 58.0f;
constexpr float kKnobRowWidth = 1292.0f;
constexpr float kGroupTop = 924.0f;
constexpr float kGroupHeight = 280.0f;
constexpr float kKnobTop = 988.0f;
constexpr float kMaxKnobSize = 188.0f;

// Knob accent colours ("qbAccentColour") by accent index, and the Cohesion knob's.
constexpr juce::uint32 kKnobAccents[3] = { 0xffe8b54a, 0xffe85f93, 0xff2c857a };
constexpr juce::uint32 kCohesionAccent = 0xffe85f93;

struct KSpec
{
    const char* paramId;
    const char* label;
};

struct GSpec
{
    const char* title;
    int accent;   // 0, 1 or 2
    std::vector<KSpec> knobs;
    bool hasAutoButton;
};

// The four knob groups, left to right.
extern const std::vector<GSpec> kKnobRow;

// Total knob-row slots: one per knob, plus one per Auto button.
int knobRowSlots();

struct GroupBox
{
    juce::String title;
    juce::Rectangle<int> bounds;
    int accent = 0;
};

// Scale factor for a window of the given width.
float scaleForWidth (int width) noexcept;

using zqrui::px;
using zqrui::toPixels;

// Every rectangle the editor uses, in pixels, for one window width.
struct Rects
{
    float scale = 1.0f;

    juce::Rectangle<int> busCaption, busChip, bypassButton, nullButton, readoutArea, readoutTitle,
        readoutValue, updateButton, settingsButton, connectionPanel, transferCurve, meter,
        distributionBox, lawSelector, detectorSelector, tempoBox, releaseSyncSelector, cohesionBox,
        cohesionKnob, autoButton;

    // One per knob of kKnobRow, in table order.
    std::vector<juce::Rectangle<int>> knobs;
    std::vector<juce::String> knobIds;
    std::vector<GroupBox> groups;

    // Indicators under knobs; empty when their knob is missing.
    juce::Rectangle<int> attackLamp, releaseLamp, overLamp, collapseBar;

    // Fonts of the readout labels, pixels.
    float readoutTitleFont = 18.0f, readoutValueFont = 30.0f;

    juce::Rectangle<int> knobBounds (const juce::String& paramId) const;
};

Rects computeRects (int editorWidth);

// A lamp square (side max(0.2 w, 10 s)) centred under a knob, 36 s below it.
juce::Rectangle<int> lampUnder (juce::Rectangle<int> knob, float s);
// The collapse bar (max(0.9 w, 24 s) x 10 s) centred under a knob, 36 s below it.
juce::Rectangle<int> barUnder (juce::Rectangle<int> knob, float s);
} // namespace sumlayout
