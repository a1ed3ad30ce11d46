#pragma once

#include "plugin/clap/ClapAudioPorts.h"
#include "plugin/clap/ClapEditorHost.h"
#include "plugin/clap/ClapHostExtensions.h"
#include "plugin/clap/ClapMessageLoop.h"
#include "plugin/clap/ClapParameters.h"
#include "plugin/clap/ClapPlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <vector>

namespace zqrclap
{
    // One CLAP plug-in instance wrapping one JUCE processor. Created and destroyed on the
    // host's main thread; the clap_plugin_t it hands out points back to it.
    class ClapPlugin final : private juce::AudioProcessorListener
    {
    public:
        ClapPlugin (const clap_host_t* host, const clap_plugin_descriptor_t& descriptor);
        ~ClapPlugin() override;

        const clap_plugin_t* clapPlugin() const noexcept { return &plugin; }
        bool hasProcessor() const noexcept { return processor != nullptr; }
        static ClapPlugin& from (const clap_plugin_t* p) { return *static_cast<ClapPlugin*> (p->plugin_data); }

        // clap_plugin_t entry points.
        bool init();
        bool activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames);
        void deactivate();
        bool startProcessing();
        void stopProcessing();
        void reset();
        clap_process_status process (const clap_process_t* process);
        const void* getExtension (const char* id) const;
        void onMainThread();

        // Extension entry points that need more than one component.
        uint32_t latency() const;
        bool saveState (const clap_ostream_t* stream);
        bool loadState (const clap_istream_t* stream);
        void flushParams (const clap_input_events_t* in, const clap_output_events_t* out);
        bool selectPortsConfig (clap_id configId);
        // [main-thread] at init and whenever the host says the track's name or colour changed.
        void trackInfoChanged();

        juce::AudioProcessor& audioProcessor() noexcept { return *processor; }
        ClapParameters& parameters() noexcept { return *params; }
        ClapEditorHost& gui() noexcept { return *editor; }
        HostMessageLoop& messageLoop() noexcept { return loop; }

    private:
        void processSlice (const clap_process_t& p, uint32_t offset, uint32_t frames);
        void reportLatencyIfChanged();

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;

        // Keeps JUCE initialised for as long as this instance lives; must outlive everything below.
        juce::ScopedJuceInitialiser_GUI juceInitialiser;

        HostExtensions ext;
        clap_plugin_t plugin {};
        std::unique_ptr<juce::AudioProcessor> processor;
        std::unique_ptr<ClapParameters> params;
        std::unique_ptr<ClapEditorHost> editor;
        HostMessageLoop loop;
        ClapPlayHead playHead;
        std::thread::id mainThread;

        bool initialised = false;
        std::atomic<bool> active { false }, processing { false };
        bool activating = false;
        double sampleRate = 48000.0;
        uint32_t maxFrames = 0;

        // Audio-thread scratch, sized in activate.
        juce::AudioBuffer<float> scratch;
        std::vector<float*> channelPointers;
        juce::MidiBuffer midi;

        // Latency as last told to the host; main thread.
        int reportedLatency = 0;
        std::atomic<bool> latencyChangedWhileActive { false }, stateDirtyPending { false },
                          paramInfoChangedPending { false };
    };
}
