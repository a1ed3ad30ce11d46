#pragma once

#include "plugin/clap/ClapHostExtensions.h"
#include "plugin/clap/ClapParamOutQueue.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <unordered_map>
#include <vector>

namespace zqrclap
{
    // The processor's parameters as CLAP parameters. CLAP values are the parameters' plain
    // values, so hosts show and automate the same numbers as the editor.
    class ClapParameters final : private juce::AudioProcessorListener
    {
    public:
        ClapParameters (juce::AudioProcessor& processor, const HostExtensions& hostExtensions);
        ~ClapParameters() override;

        // Stable across builds and sessions as long as the parameter IDs are.
        static clap_id idForParameterId (const juce::String& parameterId);

        uint32_t count() const noexcept { return (uint32_t) params.size(); }
        bool getInfo (uint32_t index, clap_param_info_t& info) const;
        bool getValue (clap_id id, double& value) const;
        bool valueToText (clap_id id, double value, char* display, uint32_t size) const;
        bool textToValue (clap_id id, const char* display, double& value) const;

        // Host events in, pending plug-in events out; called from process or flush.
        void applyHostEvents (const clap_input_events_t* in);
        void drainTo (const clap_output_events_t* out);

        // Set while the instance is between start_processing and stop_processing: the queue is
        // then drained by process without a flush request.
        void setProcessing (bool isProcessing) noexcept { processing = isProcessing; }

        // Parameter changes made inside fn are not echoed to the host (state loads).
        template <typename Fn>
        static void withoutHostEcho (Fn&& fn)
        {
            const ScopedHostChange scope;
            fn();
        }

    private:
        struct ScopedHostChange
        {
            ScopedHostChange();
            ~ScopedHostChange();
            bool previous;
        };

        int indexOf (clap_id id) const noexcept;
        double toPlain (int index, float normalised) const noexcept;
        float toNormalised (int index, double plain) const noexcept;
        void applyValue (const clap_event_param_value_t& event);
        void enqueue (const ParamOutEvent& event);

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override;
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        juce::AudioProcessor& processor;
        const HostExtensions& ext;
        std::vector<juce::AudioProcessorParameter*> params;   // fixed after construction
        std::vector<clap_id> ids;
        std::unordered_map<clap_id, int> indexOfId;
        ParamOutQueue outQueue;
        std::atomic<bool> processing { false };
    };
}
