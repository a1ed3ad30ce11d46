#pragma once

#include "prefs/ZQREditorSettings.h"
#include "send/editor/BusMismatchWatch.h"
#include "send/editor/SendEditorLayout.h"
#include "send/editor/SendEditorLookAndFeel.h"
#include "send/SendEditorStatus.h"
#include "ui/ZQRLookAndFeel.h"
#include "ui/QBKnob.h"
#include "ui/QBButton.h"
#include "ui/ZQRGrMeter.h"
#include "ui/ZQRBusChip.h"
#include "ui/ZQRTutorialCard.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>
#include <memory>

class ZQRSendProcessor;

// The window of the Send: its own controls drawn over the backplate, its gain reduction,
// and what it knows about its Sum. It reads the processor's published status on a timer and
// changes the processor only through parameters.
class ZQRSendAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public juce::Timer,
                                    public juce::Slider::Listener
{
public:
    static constexpr const char* kPrefsPrefix = "send";

    explicit ZQRSendAudioProcessorEditor (ZQRSendProcessor&);
    ~ZQRSendAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void sliderValueChanged (juce::Slider*) override;

    void updateAdvancedControls();

    int currentBus() const;
    bool sumPresentOnMyBus() const;
    void fixBusMismatch (int bus);

    void showSettingsMenu();
    void handleSettingsMenuResult (int itemId);
    void setUiScale (float scale);
    void setRefreshRate (int hz);
    void checkTutorialSeen();
    void dismissTutorial (bool remember);

    // The track's number in this editor and on the Sum's tiles; 0 until the Send is on the Bus.
    int trackNumber() const;

    // Texts of the status drawing for the current state (also what paint draws).
    juce::String statusLineText() const;
    juce::StringArray statusLineWordings() const;
    static juce::StringArray shortKnobLabels (const juce::String& label);
    juce::String modeChipText() const;
    juce::String latencyText() const;
    juce::Array<int> listedSumBuses() const;

    // Label and value under each visible knob of the three boxes; "Off" values are dimmed.
    struct KnobCaption
    {
        juce::Rectangle<int> knobBounds;
        juce::String label, value;
        bool dimmed = false;
    };
    std::vector<KnobCaption> knobCaptions() const;

    const sendlayout::Rects& getRects() const noexcept { return rects; }
    const zqrupdate::UiPrefs& getUiPrefs() const noexcept { return settings.prefs(); }
    ZQRGrMeter& getMeter() noexcept { return grMeter; }
    ZQRBusChip& getBusChip() noexcept { return busChip; }
    ZQRTutorialCard& getTutorialCard() noexcept { return tutorialCard; }
    juce::Button& getAdvancedButton() noexcept { return advancedButton; }
    juce::Button& getBypassButton() noexcept { return bypassButton; }
    juce::Button& getUpdateButton() noexcept { return updateButton; }
    juce::Slider& getSendToSumKnob() noexcept { return sendToSumKnob; }
    juce::Slider& getDryWetKnob() noexcept { return dryWetKnob; }
    bool lampAttackOn() const noexcept { return lampAttack; }
    bool lampReleaseOn() const noexcept { return lampRelease; }

    // Millisecond clock of the mismatch watch and the bridge sweep; tests drive their own.
    std::function<juce::uint32()> millisecondClock;
    // Opens the mismatch warning; empty means the real asynchronous alert window.
    std::function<void (int currentBus, int targetBus)> mismatchDialogLauncher;

private:
    struct StatusCache
    {
        int bus = -1;
        juce::uint32 flags = 0;
        int mode = -1;
        juce::uint32 mask = 0;
        int position = -1;
        int nameRevision = -1;

        bool operator== (const StatusCache& o) const noexcept
        {
            return bus == o.bus && flags == o.flags && mode == o.mode && mask == o.mask && position == o.position
                && nameRevision == o.nameRevision;
        }
    };

    void configureKnob (juce::Slider& knob, const char* paramId, const juce::String& tooltip);
    juce::RangedAudioParameter* parameter (const char* paramId) const;
    juce::String valueText (const char* paramId) const;
    void openMismatchDialog (int targetBus);
    void sweepBridgeIfDue (juce::uint32 nowMs);

    ZQRSendProcessor& processor;
    juce::AudioProcessorValueTreeState& tree;

    SendEditorLookAndFeel lookAndFeel;
    QBKnobLookAndFeel knobStyle;
    QBButtonLookAndFeel buttonStyle;
    juce::TooltipWindow tooltipWindow { this, 600 };

    ZQRBusChip busChip;
    ZQRGrMeter grMeter;
    juce::Slider trimKnob, detHpfKnob, detLpfKnob, linkKnob, dryWetKnob, sendToSumKnob;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;
    juce::TextButton bypassButton { "Bypass" };
    juce::TextButton advancedButton { "Advanced" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment, advancedAttachment;
    juce::TextButton settingsButton;
    juce::TextButton updateButton;
    juce::Image backplate;
    zqrupdate::ZQREditorSettings settings { *this, *this, kPrefsPrefix, sendlayout::kDesignWidth, sendlayout::kDesignHeight };

    sendlayout::Rects rects;
    SendEditorStatus status;
    StatusCache statusCache;
    bool lampAttack = false, lampRelease = false;
    bool advancedShown = false;
    BusMismatchWatch mismatchWatch;
    juce::uint32 lastSweepMs = 0;
    bool sweptOnce = false;

    ZQRTutorialCard tutorialCard;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZQRSendAudioProcessorEditor)
};
