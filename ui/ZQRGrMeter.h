#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Two-bar (left, right) gain-reduction meter hanging from the top over a 24 dB scale, with a
    release marker that falls at 12 dB/s, numeric readouts, a caption and a "HOLD" state.
    Message thread only. */
class ZQRGrMeter : public juce::Component,
                   public juce::SettableTooltipClient
{
public:
    ZQRGrMeter() = default;

    /** Feeds the meter with positive dB of reduction (clamped to 0..24) and repaints.
        While hold is set only the clock advances. */
    void setGainReductionDb (float leftDb, float rightDb);

    void paint (juce::Graphics&) override;

    /** A readout: the minus sign U+2212 and the dB with one decimal ("−3.5", "−0.0"). */
    static juce::String readoutText (float db);

    float getCurrentDb (int channel) const noexcept { return currentDb[channel & 1]; }
    float getDisplayDb (int channel) const noexcept { return displayDb[channel & 1]; }

    /** Values frozen, bars dimmed, "HOLD" badge shown. Repaint after changing it. */
    bool hold = false;

    /** Caption under the meter, drawn upper-cased; the short form stands in where the
        caption would not be readable in full (a narrow meter). */
    juce::String label, shortLabel;

    /** Millisecond clock of the release marker; replaceable so a test can drive time. */
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

    static constexpr float kFullScaleDb = 24.0f;

private:
    float currentDb[2] {};
    float displayDb[2] {};
    double lastUpdateMs = 0.0;   // 0 = never updated
};
