#pragma once

#include "prefs/ZQREditorSettings.h"
#include "sum/editor/SumEditorLayout.h"
#include "sum/editor/SumReadout.h"
#include "sum/editor/SumWarnings.h"
#include "sum/editor/ZQRConnectionPanel.h"
#include "sum/editor/ZQRSegmented.h"
#include "sum/editor/ZQRTransferCurve.h"
#include "ui/QBButton.h"
#include "ui/QBKnob.h"
#include "ui/ZQRBusChip.h"
#include "ui/ZQRFittedLabel.h"
#include "ui/ZQRGrMeter.h"
#include "ui/ZQRLookAndFeel.h"
#include "ui/ZQRTutorialCard.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

class ZQRSumProcessor;

// The window of the Sum: Bus, Bypass and Null in the header with a two-line readout, the
// connection panel, the transfer curve, the knob row beside the gain-reduction meter, the
// distribution / detector / tempo selectors and the Cohesion knob, all drawn over the
// backplate on a 1680 x 1510 design canvas scaled to the window width. It reads the
// processor's status on a timer and changes the processor only through parameters.
class ZQRSumAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   public juce::Timer,
                                   public juce::Slider::Listener
{
public:
    static constexpr const char* kPrefsPrefix = "sum";

    explicit ZQRSumAudioProcessorEditor (ZQRSumProcessor&);
    ~ZQRSumAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void sliderValueChanged (juce::Slider*) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void updateReadout (const juce::String& title, const juce::String& value);
    void resetReadout();
    void timerCallback() override;
    void moveToBus (int bus);

    void showSettingsMenu();
    void handleSettingsMenuResult (int itemId);
    void setUiScale (float scale);
    void setRefreshRate (int hz);
    void checkTutorialSeen();
    void dismissTutorial (bool remember);

    // Rounded, clamped "bus" parameter (0 when missing).
    int currentBus() const;

    // Test and host seams ------------------------------------------------------------------
    // Millisecond clock of the two-Sums delay; tests drive their own.
    std::function<juce::uint32()> millisecondClock = [] { return juce::Time::getMillisecondCounter(); };
    // Open the warnings; empty means the real asynchronous alert windows.
    std::function<void()> wrongTrackLauncher;
    std::function<void (const sumwarnings::TwoSumsWarning&)> twoSumsLauncher;

    // What a two-Sums box does with its result: moves this Sum when the result is 1 and the
    // editor still exists. Safe to call after the editor is gone.
    static std::function<void (int)> makeTwoSumsCallback (juce::Component::SafePointer<ZQRSumAudioProcessorEditor>, int freeBus);

    const sumlayout::Rects& getRects() const noexcept { return rects; }
    const zqrupdate::UiPrefs& getUiPrefs() const noexcept { return settings.prefs(); }
    juce::String getReadoutTitle() const { return readoutTitle.getText(); }
    juce::String getReadoutValue() const { return readoutValue.getText(); }
    juce::Slider* findKnob (const juce::String& paramId) noexcept;
    ZQRConnectionPanel& getConnectionPanel() noexcept { return connectionPanel; }
    ZQRTransferCurve& getTransferCurve() noexcept { return transferCurve; }
    ZQRGrMeter& getMeter() noexcept { return grMeter; }
    ZQRBusChip& getBusChip() noexcept { return busChip; }
    ZQRSegmented& getDistSelector() noexcept { return distSelector; }
    ZQRSegmented& getDetectorSelector() noexcept { return detectorSelector; }
    ZQRSegmented& getReleaseSyncSelector() noexcept { return releaseSyncSelector; }
    ZQRTutorialCard& getTutorialCard() noexcept { return tutorialCard; }
    juce::Button& getAutoButton() noexcept { return autoButton; }
    juce::Button& getBypassButton() noexcept { return bypassButton; }
    juce::Button& getNullButton() noexcept { return nullButton; }
    juce::Button& getUpdateButton() noexcept { return updateButton; }
    juce::Button& getSettingsButton() noexcept { return settingsButton; }
    bool isTutorialVisible() const noexcept { return tutorialVisible; }
    bool lampAttackOn() const noexcept { return lampAttack; }
    bool lampReleaseOn() const noexcept { return lampRelease; }
    bool lampOverOn() const noexcept { return lampOver; }
    float collapseDepth() const noexcept { return collapseDepthDb; }
    const sumwarnings::SumWarningWatch& getWarningWatch() const noexcept { return warningWatch; }

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    void setupKnob (juce::Slider&, const char* paramId, juce::uint32 accent);
    void setupToggle (juce::TextButton&, const char* paramId, juce::uint32 accent, const juce::String& tooltip,
                      std::function<sumreadout::Readout (bool)> readout);
    void showReadout (const sumreadout::Readout&);
    void updateLamps();
    void openWrongTrackWarning();
    void openTwoSumsWarning();

    void layoutReadout();
    void paintKnobLabels (juce::Graphics&);
    float labelHalfWidth (int knobCentreX) const;
    void paintGroupBox (juce::Graphics&, juce::Rectangle<int>, const juce::String& title, juce::Colour titleColour);
    void paintIndicators (juce::Graphics&);
    void paintSectionCaption (juce::Graphics&, juce::Rectangle<int> selector, const juce::String&);

    ZQRSumProcessor& processor;

    ZQRLookAndFeel lookAndFeel;
    QBKnobLookAndFeel knobLookAndFeel;
    QBButtonLookAndFeel buttonLookAndFeel;
    juce::TooltipWindow tooltipWindow { this, 600 };

    ZQRBusChip busChip;
    ZQRConnectionPanel connectionPanel;
    ZQRTransferCurve transferCurve;
    ZQRGrMeter grMeter;
    ZQRSegmented detectorSelector, distSelector, releaseSyncSelector;

    std::vector<std::unique_ptr<juce::Slider>> knobs;
    std::vector<std::unique_ptr<SliderAttachment>> knobAttachments;
    std::vector<juce::String> knobLabels;
    juce::Slider unisonKnob;
    std::unique_ptr<SliderAttachment> unisonAttachment;

    juce::TextButton autoButton { "Auto" }, bypassButton { "Bypass" }, nullButton { "Null" };
    std::unique_ptr<ButtonAttachment> autoAttachment, bypassAttachment, nullAttachment;
    juce::TextButton settingsButton, updateButton;
    ZQRFittedLabel readoutTitle, readoutValue;

    juce::Image backplate;
    ZQRTutorialCard tutorialCard;
    bool tutorialVisible = false;

    zqrupdate::ZQREditorSettings settings { *this, *this, kPrefsPrefix, sumlayout::kDesignWidth, sumlayout::kDesignHeight };
    sumlayout::Rects rects;

    bool lampAttack = false, lampRelease = false, lampOver = false;
    float collapseDepthDb = 0.0f;
    sumwarnings::SumWarningWatch warningWatch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZQRSumAudioProcessorEditor)
};
