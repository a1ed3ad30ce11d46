/*
 * Drives a whole render session from the main thread. It loads the Sum and Send bundles from one
 * folder, creates one Sum instance and one Send per stem, and uses the audio bridge's shared slots
 * to check that every new instance got a slot of its own. Each parameter request is resolved
 * against that plug-in's own catalogue into a ParameterPlan. The plan is flushed once before
 * activation and also kept as the events of the first processed block. The bus is settled on the
 * Sum first and then set on every Send, so the Sum must be configured before the Sends. The
 * activated instances become RenderTracks for runRender, which fills the per-stem outputs and
 * timings of the RenderOutcome.
 */
#include "tools/zqr-render/RenderJob.h"

#include "tools/clap-host/EventLists.h"
#include "tools/zqr-render/PluginBundleSearch.h"
#include "tools/zqr-render/ProgressBar.h"
#include "tools/zqr-render/RenderLoop.h"
#include "tools/zqr-render/RenderReport.h"

#include "bridge/AudioBridge.h"
#include "bridge/OwnerLiveness.h"

#include <map>
#include <thread>
#include <unistd.h>

namespace zqrrender
{
namespace
{
// These names are used to find each bundle in the plug-in folder and to pick the plug-in inside
// it; listParameters also uses them as labels.
const juce::String kSumName ("ZQR Sum"), kSendName ("ZQR Send");

// Declared before the instances in each function that uses it, so the libraries outlive every
// instance created from them.
struct LoadedPlugins
{
    std::unique_ptr<claphost::ClapLibrary> sum, send;

    bool load (const juce::File& folder, juce::String& error)
    {
        // The Sum is loaded first. If it fails, `error` holds its message and no Send bundle is
        // tried.
        sum = openPluginLibrary (findPluginBundle (kSumName, folder), error);
        if (sum == nullptr)
            return false;
        send = openPluginLibrary (findPluginBundle (kSendName, folder), error);
        return send != nullptr;
    }
};

// Slots 0..14 held by this process: every instance claims one when it is created.
int slotsHeldByThisProcess()
{
    // Returns -1 when the shared region is not available, so callers can tell "no bridge" apart
    // from "no slots held".
    auto* base = audiobridge::Bridge::get();
    if (base == nullptr)
        return -1;

    int held = 0;
    // A slot counts only when it has an owner and its reserved word carries the liveness mark
    // derived from this process id, so slots held by other processes are left out.
    for (int i = 0; i < audiobridge::kGlobalSlot; ++i)
        if (base[i].owner.load() != 0 && base[i].reserved.load() == audiobridge::livenessMarkFor ((int32_t) ::getpid()))
            ++held;
    return held;
}

// Resolves requests in order into one value per parameter (later requests win), with the
// "id=value" texts and the texts the editors show for the report.
struct ParameterPlan
{
    std::vector<ResolvedParameter> values;
    juce::StringArray texts, shown;

    // Replaces the entry rather than updating it: an earlier entry for the same id is erased and
    // the new one appended, which keeps the three arrays index-aligned. Example: bus=2, mix=50,
    // bus=3 ends as [mix=50, bus=3].
    void set (const ResolvedParameter& r, const juce::String& text, const juce::String& shownText)
    {
        for (size_t i = 0; i < values.size(); ++i)
            if (values[i].id == r.id)
            {
                values.erase (values.begin() + (long) i);
                texts.remove ((int) i);
                shown.remove ((int) i);
                break;
            }
        values.push_back (r);
        texts.add (text);
        shown.add (shownText);
    }

    // Every value goes at time 0 with the cookie from the catalogue, so the plug-in has all its
    // settings before its first sample.
    void addTo (claphost::InputEvents& events) const
    {
        for (auto& v : values)
            events.addParamValue (v.id, v.value, 0, v.cookie);
    }
};

// The lambda holds `inst` by reference, so it may only be used while that instance lives; here it
// is consumed inside a single resolveParameter call.
TextToValue textParserFor (const RenderInstance& inst)
{
    return [&inst] (clap_id id, const juce::String& text, double& v) { return inst.textToValue (id, text, v); };
}

// Builds the report form of a request. It uses the catalogue's key when the id is known and the id
// as typed otherwise. Only a Send request aimed at one stem gets an "N:" prefix. Example: track 2
// with value "-6" gives "2:<key>=-6", and track 0 gives "<key>=-6".
juce::String canonicalText (const std::vector<ParameterInfo>& params, const ParameterRequest& r)
{
    auto* p = findParameter (params, r.id);
    return (r.forSend && r.track > 0 ? juce::String (r.track) + ":" : juce::String()) + (p != nullptr ? parameterKey (*p) : r.id)
         + "=" + r.valueText;
}

// The setting as the plug-in's editor shows it: its own name and value text.
juce::String shownText (const RenderInstance& inst, const ResolvedParameter& resolved, const ParameterRequest& r)
{
    // Falls back to the request's id and value text when the plug-in gives no name for the
    // parameter or no text for the value.
    juce::String name = r.id, value = r.valueText;
    for (auto& p : inst.getParameters())
        if (p.id == resolved.id && p.name.isNotEmpty())
            name = p.name;
    if (auto text = inst.valueToText (resolved.id, resolved.value); text.isNotEmpty())
        value = text;
    // Track 0 means all Sends, so only a request for one stem gets the stem suffix.
    return settingAsShown (name, value, r.forSend ? r.track : 0);
}

// A plug-in may ask for a restart while it activates (its latency or ports changed);
// before any block runs, one more deactivate/activate round settles it.
bool activateHonouringRestart (RenderInstance& inst, double sampleRate, uint32_t block, juce::String& error)
{
    if (! inst.activate (sampleRate, block, error))
        return false;
    // Only one extra round is made; a restart requested during the second activation is not looked
    // at here.
    if (inst.getHost().takeRestartRequest())
        return inst.activate (sampleRate, block, error);
    return true;
}

// Sets the bus as if the user had typed "bus=N", so the same checks apply as for any other
// parameter, and errors name `pluginName`.
bool setBus (const RenderInstance& inst, const juce::String& pluginName, int bus, ParameterPlan& plan, juce::String& error)
{
    ParameterRequest r;
    r.id = "bus";
    r.valueText = juce::String (bus);
    ResolvedParameter resolved;
    if (! resolveParameter (inst.getParameters(), r, pluginName, textParserFor (inst), resolved, error))
        return false;
    plan.set (resolved, "bus=" + juce::String (bus), shownText (inst, resolved, r));
    return true;
}
} // namespace

int listParameters (const juce::File& pluginFolder, juce::String& text, juce::String& error)
{
    // Registered before any instance exists, since everything except process() is meant to run on
    // the main thread.
    claphost::Host::setMainThread (std::this_thread::get_id());
    LoadedPlugins plugins;
    if (! plugins.load (pluginFolder, error))
        return exitFailure;

    for (auto* lib : { plugins.sum.get(), plugins.send.get() })
    {
        // The two libraries are told apart by pointer, and the plug-in name doubles as the label.
        const auto name = lib == plugins.sum.get() ? kSumName : kSendName;
        auto inst = RenderInstance::create (*lib, name, name, error);
        if (inst == nullptr)
            return exitFailure;
        text << name << " parameters (" << juce::String (lib->path) << "):\n" << describeParameters (inst->getParameters()) << "\n";
    }
    return exitOk;
}

int renderSession (const std::vector<Stem>& stems, const RenderRequest& request, RenderOutcome& outcome, juce::String& error)
{
    claphost::Host::setMainThread (std::this_thread::get_id());

    // At least one stem is required. Later code reads stems.front() for the sample rate and
    // length.
    if (stems.empty() || (int) stems.size() > kMaxStems)
    {
        error = "between 1 and " + juce::String (kMaxStems) + " stems are needed";
        return exitUsage;
    }

    // A Send request for a stem past the end is rejected before any bundle loads. Track 0 passes
    // this check and applies to every Send.
    for (auto& r : request.sendParameters)
        if (r.track > (int) stems.size())
        {
            error = "--send " + juce::String (r.track) + ":" + r.id + ": there is no stem " + juce::String (r.track) + " ("
                  + juce::String ((int) stems.size()) + " given)";
            return exitUsage;
        }

    LoadedPlugins plugins;
    if (! plugins.load (request.pluginFolder, error))
        return exitFailure;

    outcome.sumPlugin = juce::String (plugins.sum->path);
    outcome.sendPlugin = juce::String (plugins.send->path);

    // Counting before and after creation isolates the slots this render's instances took; slots
    // this process already held are not counted.
    const int slotsBefore = slotsHeldByThisProcess();

    // Destroyed in reverse order of creation on return: Sends first, then the Sum.
    auto sum = RenderInstance::create (*plugins.sum, kSumName, "Sum", error);
    if (sum == nullptr)
        return exitFailure;

    std::vector<std::unique_ptr<RenderInstance>> sends;

    for (size_t i = 0; i < stems.size(); ++i)
    {
        auto send = RenderInstance::create (*plugins.send, kSendName, "Send " + juce::String ((int) i + 1) + " (" + stems[i].name + ")", error);
        if (send == nullptr)
            return exitFailure;
        sends.push_back (std::move (send));
    }

    const int slotsAfter = slotsHeldByThisProcess();
    const int instances = 1 + (int) stems.size();

    // A -1 from either count means the bridge region could not be reached.
    if (slotsBefore < 0 || slotsAfter < 0)
    {
        error = "the audio bridge shared memory (" + juce::String (audiobridge::regionName()) + ") is not available";
        return exitFailure;
    }
    // Example: 4 stems need 5 slots. If only 3 slots were newly held, the session stops here,
    // before any parameter is set or any plug-in is activated.
    if (slotsAfter - slotsBefore < instances)
    {
        error = "the audio bridge has only " + juce::String (slotsAfter - slotsBefore) + " free slots for "
              + juce::String (instances) + " plug-ins (one Sum and " + juce::String ((int) stems.size())
              + " Sends); close other sessions that use ZQR or render fewer stems";
        return exitFailure;
    }

    // Parameters: the Sum's first; the Sends join the Sum's Bus unless told otherwise.
    ParameterPlan sumPlan;
    // Sum requests are applied in command-line order, so a later request for the same parameter
    // wins through ParameterPlan::set.
    for (auto& r : request.sumParameters)
    {
        ResolvedParameter resolved;
        if (! resolveParameter (sum->getParameters(), r, kSumName, textParserFor (*sum), resolved, error))
            return exitUsage;
        sumPlan.set (resolved, canonicalText (sum->getParameters(), r), shownText (*sum, resolved, r));
    }
    // An explicit bus is applied after the user's Sum parameters, so it overrides any "bus=" among
    // them.
    if (request.bus && ! setBus (*sum, kSumName, *request.bus, sumPlan, error))
        return exitUsage;

    claphost::InputEvents sumEvents;
    sumPlan.addTo (sumEvents);
    // Flushing before activation lets getParameterValue below read back the value just set. The
    // same events are replayed again in the first processed block.
    sum->flushParameters (sumEvents);

    int bus = request.bus.value_or (0);
    // Without an explicit bus, the Sends follow whatever the Sum ends up with. The value is
    // rounded to nearest and clamped to 0..15, and it stays 0 when the Sum has no "bus" parameter
    // or its value cannot be read. Example: 2.6 becomes 3, and 17 becomes 15.
    if (! request.bus)
    {
        double value = 0;
        if (auto* p = findParameter (sum->getParameters(), "bus"); p != nullptr && sum->getParameterValue (p->id, value))
            bus = juce::jlimit (0, 15, (int) (value + 0.5));
    }
    outcome.bus = bus;

    std::vector<claphost::InputEvents> sendEvents (sends.size());
    juce::StringArray sendTexts;

    for (size_t i = 0; i < sends.size(); ++i)
    {
        ParameterPlan plan;
        // The bus is set first so that a Send request naming "bus" can still override it for this
        // Send.
        if (! setBus (*sends[i], kSendName, bus, plan, error))
            return exitUsage;

        for (auto& r : request.sendParameters)
        {
            // Track 0 applies to every Send; any other value applies only to the Send of that
            // 1-based stem number.
            if (r.track != 0 && r.track != (int) i + 1)
                continue;
            ResolvedParameter resolved;
            if (! resolveParameter (sends[i]->getParameters(), r, kSendName, textParserFor (*sends[i]), resolved, error))
                return exitUsage;
            plan.set (resolved, canonicalText (sends[i]->getParameters(), r), shownText (*sends[i], resolved, r));
        }

        plan.addTo (sendEvents[i]);
        sends[i]->flushParameters (sendEvents[i]);
    }

    juce::StringArray sendShown;
    // The report lists each Send request once, resolved against the first Send only. Requests for
    // a single stem keep their "N:" prefix from canonicalText.
    for (auto& r : request.sendParameters)
    {
        sendTexts.add (canonicalText (sends.front()->getParameters(), r));
        ResolvedParameter resolved;
        if (! resolveParameter (sends.front()->getParameters(), r, kSendName, textParserFor (*sends.front()), resolved, error))
            return exitUsage;
        sendShown.add (shownText (*sends.front(), resolved, r));
    }

    outcome.sumSettings = sumPlan.texts;
    outcome.sendSettings = sendTexts;
    outcome.sumSettingsShown = sumPlan.shown;
    outcome.sendSettingsShown = sendShown;

    // Activation: every plug-in learns the rate and block size and reports its latency.
    const double sampleRate = stems.front().sampleRate;
    // Every instance is activated with the first stem's sample rate and the requested block size.
    const auto block = (uint32_t) request.blockSize;

    std::vector<RenderTrack> tracks;
    outcome.outputs.clear();
    outcome.outputs.reserve (stems.size());
    outcome.latencies.clear();

    for (size_t i = 0; i < sends.size(); ++i)
    {
        // A Send without a main input or output port could neither take its stem nor return it, so
        // the session stops before that Send is activated.
        if (sends[i]->getMainInputChannels() == 0 || sends[i]->getMainOutputChannels() == 0)
        {
            error = sends[i]->getLabel() + " has no audio input or output";
            return exitFailure;
        }
        if (! activateHonouringRestart (*sends[i], sampleRate, block, error))
            return exitFailure;

        // Each output matches its stem's channel count and length, so latency-shifted samples land
        // in the same frame range as the input.
        outcome.outputs.emplace_back (stems[i].audio.getNumChannels(), stems[i].audio.getNumSamples());
        outcome.latencies.push_back ((int) sends[i]->getLatency());
    }

    // The Sum is activated after every Send.
    if (! activateHonouringRestart (*sum, sampleRate, block, error))
        return exitFailure;

    // The Sum is a blank track with no input and no kept output, but it still processes every
    // block. Its latency counts when the loop decides how long to run.
    tracks.push_back ({ sum.get(), nullptr, nullptr, &sumEvents, (int) sum->getLatency() });
    for (size_t i = 0; i < sends.size(); ++i)
        tracks.push_back ({ sends[i].get(), &stems[i].audio, &outcome.outputs[i], &sendEvents[i], outcome.latencies[i] });

    claphost::TransportSettings transport;
    transport.sampleRate = sampleRate;
    transport.tempo = request.tempo;

    ProgressBar bar ("rendering", request.showProgress);
    RenderTimes times;

    // The timeline length comes from the first stem. A shorter stem is padded with silence by the
    // loop, and a longer one is processed only as far as that timeline reaches.
    if (! runRender (tracks, stems.front().audio.getNumSamples(), request.blockSize, transport,
                     [&bar] (double f) { bar.update (f); }, times, error))
        return exitFailure;

    // The bar is finished only on success; on failure it is left as it stands.
    bar.finish();
    outcome.cpuSeconds = times.cpuSeconds;
    outcome.wallSeconds = times.wallSeconds;
    return exitOk;
}
} // namespace zqrrender
