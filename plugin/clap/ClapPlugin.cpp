/*
 * Bridges a CLAP host to a JUCE AudioProcessor. The constructor fills the clap_plugin_t table with
 * lambdas that reach this object through plugin_data, then builds the processor and wraps it with
 * the parameter, editor and play-head helpers. The host drives init, activate, startProcessing,
 * process, stopProcessing and deactivate. activate sizes the scratch buffer that the audio thread
 * copies host audio into and out of. The processor can report changes from any thread; these
 * become atomic flags and callback requests, and onMainThread then passes them to the host.
 */
#include "plugin/clap/ClapPlugin.h"

#include "plugin/clap/ClapDescriptor.h"
#include "plugin/clap/ClapExtensionTables.h"
#include "plugin/clap/ClapState.h"

#include <cmath>
#include <cstring>

namespace zqrclap
{

// mainThread records the constructing thread, and audioProcessorChanged compares the calling
// thread with it.
ClapPlugin::ClapPlugin (const clap_host_t* host, const clap_plugin_descriptor_t& descriptor)
    : ext (host), loop (ext), mainThread (std::this_thread::get_id())
{
    plugin.desc = &descriptor;
    plugin.plugin_data = this;
    plugin.init = [] (const clap_plugin_t* p) { return from (p).init(); };
    plugin.destroy = [] (const clap_plugin_t* p) { delete &from (p); };
    plugin.activate = [] (const clap_plugin_t* p, double sr, uint32_t minF, uint32_t maxF) { return from (p).activate (sr, minF, maxF); };
    plugin.deactivate = [] (const clap_plugin_t* p) { from (p).deactivate(); };
    plugin.start_processing = [] (const clap_plugin_t* p) { return from (p).startProcessing(); };
    plugin.stop_processing = [] (const clap_plugin_t* p) { from (p).stopProcessing(); };
    plugin.reset = [] (const clap_plugin_t* p) { from (p).reset(); };
    plugin.process = [] (const clap_plugin_t* p, const clap_process_t* pr) { return from (p).process (pr); };
    plugin.get_extension = [] (const clap_plugin_t* p, const char* id) { return from (p).getExtension (id); };
    plugin.on_main_thread = [] (const clap_plugin_t* p) { from (p).onMainThread(); };

    // If createPluginFilter returns null, the table is still filled but no helper is built;
    // callers can check this with hasProcessor.
    processor.reset (createPluginFilter());

    if (processor == nullptr)
        return;

    processor->setPlayHead (&playHead);
    params = std::make_unique<ClapParameters> (*processor, ext);
    editor = std::make_unique<ClapEditorHost> (*processor, ext);
    processor->addListener (this);
    // Stores the starting latency, so reportLatencyIfChanged calls the host only when the latency
    // differs.
    reportedLatency = processor->getLatencySamples();
}

ClapPlugin::~ClapPlugin()
{
    if (processor != nullptr)
    {
        editor.reset();

        // exchange clears the flag, so the processor's resources are released only if an
        // activation is still open.
        if (active.exchange (false))
            processor->releaseResources();

        processor->removeListener (this);
        params.reset();
        processor.reset();
    }

    loop.stop();
}

bool ClapPlugin::init()
{
    // The host may call init more than once. Only the first call queries host extensions, starts
    // the loop and pulls track info.
    if (! initialised)
    {
        initialised = true;
        ext.query();
        loop.start();
        trackInfoChanged();
    }
    return true;
}

void ClapPlugin::trackInfoChanged()
{
    if (processor != nullptr)
        pullTrackInfo (ext.host, ext.trackInfo, *processor);
}

bool ClapPlugin::activate (double rate, uint32_t, uint32_t maxFramesCount)
{
    // Reactivation goes through deactivate first, so every prepareToPlay is paired with one
    // releaseResources.
    if (active)
        deactivate();

    if (! std::isfinite (rate) || rate <= 0.0 || maxFramesCount == 0)
        return false;

    sampleRate = rate;
    maxFrames = maxFramesCount;

    // Scratch has as many channels as the wider side, because the processor works in place on it.
    const auto numChannels = juce::jmax (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());
    scratch.setSize (numChannels, (int) maxFrames, false, true, false);
    channelPointers.assign ((size_t) numChannels, nullptr);
    midi.ensureSize (2048);

    // While prepareToPlay runs, a latency change is not turned into a restart request.
    // reportLatencyIfChanged tells the host about it afterwards.
    activating = true;
    processor->setRateAndBufferSizeDetails (rate, (int) maxFrames);
    processor->prepareToPlay (rate, (int) maxFrames);
    activating = false;

    latencyChangedWhileActive = false;
    active = true;
    reportLatencyIfChanged();
    return true;
}

void ClapPlugin::deactivate()
{
    if (! active.exchange (false))
        return;

    processing = false;
    params->setProcessing (false);
    processor->releaseResources();
}

bool ClapPlugin::startProcessing()
{
    if (! active)
        return false;

    processing = true;
    params->setProcessing (true);
    return true;
}

void ClapPlugin::stopProcessing()
{
    processing = false;
    params->setProcessing (false);
}

void ClapPlugin::reset()
{
    if (active)
        processor->reset();
}

clap_process_status ClapPlugin::process (const clap_process_t* p)
{
    if (! active || p == nullptr)
        return CLAP_PROCESS_ERROR;

    const juce::ScopedNoDenormals noDenormals;

    // Host parameter events are applied once for the whole block, before any slice is processed.
    params->applyHostEvents (p->in_events);

    // Hosts must not exceed the announced maximum; if one does, it gets slices of it.
    for (uint32_t offset = 0; offset < p->frames_count; offset += maxFrames)
        processSlice (*p, offset, juce::jmin (maxFrames, p->frames_count - offset));

    params->drainTo (p->out_events);
    return CLAP_PROCESS_CONTINUE;
}

void ClapPlugin::processSlice (const clap_process_t& p, uint32_t offset, uint32_t frames)
{
    const auto numIn = processor->getTotalNumInputChannels();
    const auto numOut = processor->getTotalNumOutputChannels();
    const auto numChannels = scratch.getNumChannels();
    const auto n = (int) frames;

    // The processor works in place on scratch, so aliasing between host buffers never matters.
    int ch = 0;
    // Inputs fill scratch channels in port order, with ch counting across ports up to numIn. A
    // missing pointer gives silence.
    for (uint32_t port = 0; port < p.audio_inputs_count && p.audio_inputs != nullptr; ++port)
    {
        const auto& buf = p.audio_inputs[port];
        for (uint32_t c = 0; c < buf.channel_count && ch < numIn; ++c, ++ch)
        {
            const float* src = buf.data32 != nullptr ? buf.data32[c] : nullptr;
            if (src != nullptr)
                juce::FloatVectorOperations::copy (scratch.getWritePointer (ch), src + offset, n);
            else
                scratch.clear (ch, 0, n);
        }
    }
    // The remaining channels are cleared, so output-only channels don't hold the previous slice's
    // audio.
    for (; ch < numChannels; ++ch)
        scratch.clear (ch, 0, n);

    for (int c = 0; c < numChannels; ++c)
        channelPointers[(size_t) c] = scratch.getWritePointer (c);

    juce::AudioBuffer<float> buffer (channelPointers.data(), numChannels, n);
    // The play head is updated per slice with its offset, so positions match the slice start.
    playHead.update (p.transport, sampleRate, offset);
    midi.clear();

    // A suspended processor outputs silence.
    if (processor->isSuspended())
        buffer.clear();
    else
        processor->processBlock (buffer, midi);

    ch = 0;
    for (uint32_t port = 0; port < p.audio_outputs_count && p.audio_outputs != nullptr; ++port)
    {
        auto& buf = p.audio_outputs[port];
        // Zero marks no output channel as constant.
        buf.constant_mask = 0;
        // Output channels are also counted across ports. A null pointer still uses up its index,
        // and any channel past numOut is cleared.
        for (uint32_t c = 0; c < buf.channel_count; ++c, ++ch)
        {
            float* dst = buf.data32 != nullptr ? buf.data32[c] : nullptr;
            if (dst == nullptr)
                continue;
            if (ch < numOut)
                juce::FloatVectorOperations::copy (dst + offset, scratch.getReadPointer (ch), n);
            else
                juce::FloatVectorOperations::clear (dst + offset, n);
        }
    }
}

const void* ClapPlugin::getExtension (const char* id) const
{
    // extensionFor is told whether the processor has an editor.
    return extensionFor (id, processor != nullptr && processor->hasEditor());
}

void ClapPlugin::onMainThread()
{
    loop.onMainThread();

    // exchange clears the flag before the host is called, so a change arriving during the rescan
    // raises it again for the next callback.
    if (paramInfoChangedPending.exchange (false) && ext.params != nullptr && ext.params->rescan != nullptr)
        ext.params->rescan (ext.host, CLAP_PARAM_RESCAN_INFO | CLAP_PARAM_RESCAN_TEXT | CLAP_PARAM_RESCAN_VALUES);

    if (stateDirtyPending.exchange (false) && ext.state != nullptr && ext.state->mark_dirty != nullptr)
        ext.state->mark_dirty (ext.host);
}

uint32_t ClapPlugin::latency() const
{
    // A negative latency is reported as 0.
    return (uint32_t) juce::jmax (0, processor->getLatencySamples());
}

void ClapPlugin::reportLatencyIfChanged()
{
    const auto now = processor->getLatencySamples();
    if (now == reportedLatency)
        return;

    reportedLatency = now;
    if (ext.latency != nullptr && ext.latency->changed != nullptr)
        ext.latency->changed (ext.host);
}

void ClapPlugin::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    // Any thread. The host may only hear about a new latency while activating; a change at any
    // other time while active needs a restart, and a change while inactive is reported at the
    // next activation.
    if (details.latencyChanged && ! activating && active && ! latencyChangedWhileActive.exchange (true))
        ext.requestRestart();

    // Off the main thread, the flags wait for the host's callback. On it, they are passed on at
    // once below, but only after init.
    const auto onMain = std::this_thread::get_id() == mainThread;

    if (details.parameterInfoChanged)
    {
        paramInfoChangedPending = true;
        if (! onMain)
            ext.requestCallback();
    }

    if (details.nonParameterStateChanged)
    {
        stateDirtyPending = true;
        if (! onMain)
            ext.requestCallback();
    }

    if (onMain && initialised && (paramInfoChangedPending || stateDirtyPending))
        onMainThread();
}

bool ClapPlugin::saveState (const clap_ostream_t* stream)
{
    juce::MemoryBlock data;
    processor->getStateInformation (data);
    return writeWholeBlock (stream, data);
}

bool ClapPlugin::loadState (const clap_istream_t* stream)
{
    juce::MemoryBlock data;
    // An empty or unreadable stream returns false and leaves the processor's state untouched.
    if (! readWholeStream (stream, data) || data.isEmpty())
        return false;

    // The load runs inside withoutHostEcho. The host is then asked afterwards to rescan all
    // values.
    ClapParameters::withoutHostEcho ([&]
    {
        processor->setStateInformation (data.getData(), (int) data.getSize());
    });

    if (ext.params != nullptr && ext.params->rescan != nullptr)
        ext.params->rescan (ext.host, CLAP_PARAM_RESCAN_VALUES);
    return true;
}

void ClapPlugin::flushParams (const clap_input_events_t* in, const clap_output_events_t* out)
{
    params->applyHostEvents (in);
    params->drainTo (out);
}

bool ClapPlugin::selectPortsConfig (clap_id configId)
{
    // The port configuration can change only while the plug-in is inactive.
    if (active)
        return false;

    return audioports::selectConfig (*processor, configId);
}

}
