#pragma once

#include <clap/events.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace zqrclap
{
    // The host transport of the current block, as JUCE's play head. Written and read on the
    // audio thread only.
    class ClapPlayHead final : public juce::AudioPlayHead
    {
    public:
        // transport may be null (free-running host); offsetSamples is where the processed
        // slice starts inside the host block.
        void update (const clap_event_transport_t* transport, double sampleRate, int64_t offsetSamples);

        juce::Optional<PositionInfo> getPosition() const override { return info; }

        // Timeline sample position of a seconds-timeline value: every instance of a block gets
        // the same transport, so every instance must derive the same integer.
        static int64_t secondsTimelineToSamples (clap_sectime seconds, double sampleRate);

    private:
        PositionInfo info;
    };
}
