#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The quick-start card laid over a whole editor: a dimmed backdrop, a cream panel titled
    "Quick Start" with numbered steps, and the buttons "Got It" and "Don't Show Again".
    It only draws and reports the choice; the editor shows and hides it. The buttons draw
    through the editor's look-and-feel. */
class ZQRTutorialCard : public juce::Component
{
public:
    /** Panel size and text metrics, in pixels once scaled. */
    struct Metrics
    {
        int panelWidth, panelHeight;
        float titleHeight, bodyHeight, stepHeight;
        int maxStepLines;   // never scaled
    };

    /** Design-unit metrics of each editor. */
    static constexpr Metrics kSumMetrics { 860, 640, 34.0f, 25.0f, 128.0f, 4 };
    static constexpr Metrics kSendMetrics { 500, 1180, 28.0f, 21.0f, 230.0f, 8 };

    /** The three steps both editors show. */
    static juce::StringArray standardSteps();

    ZQRTutorialCard();

    /** Takes design-unit metrics scaled by the editor's scale, each rounded to whole pixels,
        and lays out again. Call at every editor layout, before setting the card's bounds. */
    void setScaledMetrics (const Metrics& designUnits, float scale);

    /** Both buttons 0xffe6e0d0 with kInk text, then "Got It" in kTeal. */
    void applyStandardButtonColours();

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Called with false by "Got It" and true by "Don't Show Again". */
    std::function<void (bool remember)> onDismiss;

    int panelWidth = kSumMetrics.panelWidth, panelHeight = kSumMetrics.panelHeight;
    float titleHeight = kSumMetrics.titleHeight, bodyHeight = kSumMetrics.bodyHeight, stepHeight = kSumMetrics.stepHeight;
    int maxStepLines = kSumMetrics.maxStepLines;
    juce::StringArray steps;

    /** Where the panel sits; computed by resized(). */
    juce::Rectangle<float> panelBounds;

    /** Gives both buttons the same text height: the largest at which both texts fit. */
    void matchButtonTexts();

    juce::TextButton gotItButton { "Got It" };
    static constexpr const char* kDontShowText = "Don't Show Again";
    static constexpr const char* kDontShowShortText = "Don't Show";
    juce::TextButton dontShowButton { kDontShowText };
};
