/*
 * Loads an LV2 bundle and drives its plug-in through the raw C interface for tests. Lv2Bundle
 * pulls the plug-in URI, binary, name and parameter list out of the TTL text with regular
 * expressions. Lv2Instance's constructor builds the URID map, options and feature list in its
 * Impl, opens the binary, instantiates the plug-in and connects the fixed ports. Each process call
 * forges a fresh control atom sequence of time:Position, patch:Set and patch:Get events, rebinds
 * the audio ports and runs one block, and outputParameterChanges reads what that block wrote to
 * the notify buffer. Block-length and state calls go through the plug-in's extension interfaces.
 */
#include "tests/formats/host/Lv2TestHost.h"
#include "tests/formats/host/TtlText.h"
#include "tools/lv2-host/UridMap.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace zqrtest
{
namespace
{
using ttl::readFile;
using ttl::unescape;
} // namespace

Lv2Bundle::Lv2Bundle (const std::string& bundleDir)
{
    manifest = readFile (bundleDir + "/manifest.ttl");
    dsp = readFile (bundleDir + "/dsp.ttl");
    std::smatch m;
    // Matches only the layout where the subject, its lv2:Plugin type and its lv2:binary follow one
    // another on separate lines. The first such block gives the URI and the binary path, which
    // passes through unescape. When nothing matches, uri and binary stay empty.
    if (std::regex_search (manifest, m, std::regex (R"re(<([^>]+)>\s*\n\s*a lv2:Plugin ;\s*\n\s*lv2:binary <([^>]+)>)re")))
    {
        uri = m[1];
        binary = unescape (m[2]);
    }
    if (std::regex_search (dsp, m, std::regex (R"re(doap:name "([^"]*)")re")))
        name = m[1];

    // plug:ID a lv2:Parameter ; rdfs:label "..." ; ... lv2:default x ; lv2:minimum y ; lv2:maximum z ...
    const std::regex param (R"re(plug:(\S+)\n\ta lv2:Parameter ;\n\trdfs:label "([^"]*)" ;[\s\S]*?lv2:default (\S+) ;\n\tlv2:minimum (\S+) ;\n\tlv2:maximum ([^\s;]+)([\s\S]*?) \.\n)re");
    // A match needs the parameter block written with tabs and newlines in this order: type, label,
    // then after anything default, minimum and maximum. Group 6 captures the rest of the block up
    // to the " ." ending a line, which is where scale points and the unit are looked for. A
    // parameter laid out otherwise is not listed.
    for (auto it = std::sregex_iterator (dsp.begin(), dsp.end(), param); it != std::sregex_iterator(); ++it)
    {
        Lv2ParamInfo p;
        p.id = (*it)[1];
        p.label = (*it)[2];
        // std::stod reads the leading number of the token and throws when the token does not start
        // with one.
        p.defaultValue = std::stod ((*it)[3]);
        p.minimum = std::stod ((*it)[4]);
        p.maximum = std::stod ((*it)[5]);
        const std::string rest = (*it)[6];
        const std::regex scale (R"re(rdfs:label "([^"]*)" ;\s*rdf:value (\S+))re");
        // Each scale point adds a label and a value at the same index, so the two vectors stay
        // parallel. A continuous parameter leaves both empty.
        for (auto s = std::sregex_iterator (rest.begin(), rest.end(), scale); s != std::sregex_iterator(); ++s)
        {
            p.scaleLabels.push_back ((*s)[1]);
            p.scaleValues.push_back (std::stod ((*s)[2]));
        }
        std::smatch unit;
        // Only the first units:unit in the remainder counts, and unit keeps the name after
        // "units:", e.g. db for units:db.
        if (std::regex_search (rest, unit, std::regex (R"re(units:unit units:(\w+))re")))
            p.unit = unit[1];
        params.push_back (p);
    }
}

// Searches by label, not by id, and with duplicate labels the first parsed parameter wins. The
// pointer stays valid only while params is not modified.
const Lv2ParamInfo* Lv2Bundle::find (const std::string& label) const
{
    for (auto& p : params)
        if (p.label == label)
            return &p;
    return nullptr;
}

// Owns everything the plug-in keeps pointers to: option values, the options array, feature structs
// and atom buffers. The references alias members of urids, so the map handed to the plug-in and
// the uris table indexed by URID later belong to the same object.
struct Lv2Instance::Impl
{
    UridMap urids;
    std::vector<std::string>& uris = urids.uris;
    LV2_URID_Map& mapFeature = urids.map;
    LV2_URID_Unmap& unmapFeature = urids.unmap;
    // These values live here because the options array stores their addresses, and setBlockLength
    // rewrites maxBlock and nominalBlock in place.
    int32_t maxBlock = 0, minBlock = 1, nominalBlock = 0;
    float rateOption = 0.0f;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapF {}, unmapF {}, optionsF {}, boundedF {};
    std::vector<const LV2_Feature*> features;

    void* library = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    // Each holds 8192 words, 65536 bytes, and is connected once so its storage must never be
    // resized.
    std::vector<uint64_t> control, notify;   // atom sequences, 8-byte aligned
    Lv2Bundle bundle;

    // The TTL is parsed here, before the constructor body reads bundle.binary.
    explicit Impl (const std::string& dir) : bundle (dir) {}
};

Lv2Instance::Lv2Instance (const std::string& bundleDir, double sampleRate, int32_t maxBlock, bool positionEveryBlock,
                          int32_t nominalBlock)
    : impl (std::make_unique<Impl> (bundleDir)), everyBlock (positionEveryBlock)
{
    auto& p = *impl;
    p.maxBlock = maxBlock;
    p.nominalBlock = nominalBlock;
    p.rateOption = (float) sampleRate;
    const auto m = [this] (const char* u) { return map (u); };
    p.options = {
        { LV2_OPTIONS_INSTANCE, 0, m (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), m (LV2_ATOM__Int), &p.maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, m (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), m (LV2_ATOM__Int), &p.minBlock },
        { LV2_OPTIONS_INSTANCE, 0, m ("http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof (float), m (LV2_ATOM__Float), &p.rateOption },
    };
    // The nominal block option is announced only when asked for; with nominalBlock 0 the plug-in
    // sees just maximum, minimum and sample rate.
    if (nominalBlock > 0)
        p.options.push_back ({ LV2_OPTIONS_INSTANCE, 0, m (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), m (LV2_ATOM__Int),
                               &p.nominalBlock });
    // A zero key with a null value ends the options array.
    p.options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });
    p.mapF = { LV2_URID__map, &p.mapFeature };
    p.unmapF = { LV2_URID__unmap, &p.unmapFeature };
    // The data pointer is taken after the last push_back, and the vector must not grow afterwards
    // or the feature would point at freed storage.
    p.optionsF = { LV2_OPTIONS__options, p.options.data() };
    // A feature with no data, telling the plug-in every run gets between minBlock and maxBlock
    // frames.
    p.boundedF = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // Null-terminated list, passed again to the state interface by saveState and loadState.
    p.features = { &p.mapF, &p.unmapF, &p.optionsF, &p.boundedF, nullptr };

    const auto path = bundleDir + "/" + p.bundle.binary;
    // RTLD_LOCAL keeps the plug-in's symbols out of the global namespace, so several bundles can
    // be loaded in one process.
    p.library = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (p.library == nullptr)
    {
        // On each failure the constructor returns with error set and handle still null, so ok() is
        // false.
        error = dlerror();
        return;
    }
    auto get = reinterpret_cast<const LV2_Descriptor* (*) (uint32_t)> (dlsym (p.library, "lv2_descriptor"));
    // Only descriptor index 0 is used, and it is not compared with the manifest URI.
    p.descriptor = get != nullptr ? get (0) : nullptr;
    if (p.descriptor == nullptr)
    {
        error = "no lv2_descriptor";
        return;
    }
    // The bundle path handed over ends in a slash.
    handle = p.descriptor->instantiate (p.descriptor, sampleRate, (bundleDir + "/").c_str(), p.features.data());
    if (handle == nullptr)
    {
        error = "instantiate failed";
        return;
    }
    // The buffers are sized before being connected because the plug-in keeps these pointers for
    // every later run.
    p.control.assign (8192, 0);
    p.notify.assign (8192, 0);
    // Ports as JUCE numbers them for a stereo plug-in: audio 0..3, then the atom in and out,
    // latency, freewheel and enable.
    p.descriptor->connect_port (handle, 4, p.control.data());
    p.descriptor->connect_port (handle, 5, p.notify.data());
    // latencyPort starts at -1, so latency() reports -1 if the plug-in never writes it.
    p.descriptor->connect_port (handle, 6, &latencyPort);
    p.descriptor->connect_port (handle, 7, &freewheel);
    p.descriptor->connect_port (handle, 8, &enabled);
    p.descriptor->activate (handle);
}

Lv2Instance::~Lv2Instance()
{
    // Only a successful instantiate leaves a handle, so a failed construction skips deactivate and
    // cleanup.
    if (handle != nullptr)
    {
        impl->descriptor->deactivate (handle);
        impl->descriptor->cleanup (handle);
    }
    // The library stays mapped: JUCE's process-wide objects live in it until exit.
}

// The port index comes from the dsp TTL, which must read "lv2:index N ;" followed directly by the
// lv2:symbol for id. The plug-in keeps using value on every later run, so it must stay alive for
// the instance's lifetime.
bool Lv2Instance::connectParameterPort (const std::string& id, float* value)
{
    std::smatch m;
    if (handle == nullptr
        || ! std::regex_search (impl->bundle.dsp, m, std::regex ("lv2:index (\\d+) ;\\s*lv2:symbol \"" + id + "\" ;")))
        return false;
    impl->descriptor->connect_port (handle, (uint32_t) std::stoul (m[1]), value);
    return true;
}

// Empty when construction stopped before a descriptor was found.
std::string Lv2Instance::uri() const { return impl->descriptor != nullptr ? impl->descriptor->URI : ""; }

uint32_t Lv2Instance::map (const std::string& uri) { return impl->mapFeature.map (impl->mapFeature.handle, uri.c_str()); }

void Lv2Instance::process (const float* const* in, float* const* out, uint32_t frames, int64_t position, bool playing,
                           const std::vector<std::pair<std::string, float>>& paramChanges)
{
    auto& p = *impl;
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &p.mapFeature);
    // The forge starts at the buffer's beginning each call, so the previous block's events are
    // overwritten.
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (p.control.data()), p.control.size() * 8);
    LV2_Atom_Forge_Frame seq;
    lv2_atom_forge_sequence_head (&forge, &seq, 0);

    // A position goes out when none was sent yet, when the position differs from the previous
    // block's end, or when the transport starts or stops. Example: after a playing block at 1000
    // of 256 frames expectedPosition is 1256, so a playing call at 1256 sends nothing unless
    // everyBlock is set, while a call at 0 does.
    const bool jumped = ! sentPosition || position != expectedPosition || playing != wasPlaying;
    if (everyBlock || jumped)
    {
        LV2_Atom_Forge_Frame obj;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &obj, 0, map (LV2_TIME__Position));
        lv2_atom_forge_key (&forge, map (LV2_TIME__frame));
        lv2_atom_forge_long (&forge, position);
        lv2_atom_forge_key (&forge, map (LV2_TIME__speed));
        lv2_atom_forge_float (&forge, playing ? 1.0f : 0.0f);
        lv2_atom_forge_key (&forge, map (LV2_TIME__beatsPerMinute));
        lv2_atom_forge_float (&forge, 120.0f);
        lv2_atom_forge_pop (&forge, &obj);
        sentPosition = true;
    }
    // Each change becomes a patch:Set at frame 0 whose property is the plug-in URI, a colon and
    // the parameter ID, mapped to a URID.
    for (auto& c : paramChanges)
    {
        LV2_Atom_Forge_Frame obj;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &obj, 0, map (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, map (p.bundle.uri + ":" + c.first));
        lv2_atom_forge_key (&forge, map (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, c.second);
        lv2_atom_forge_pop (&forge, &obj);
    }
    // One patch:Get with no subject is sent and the flag is cleared, so askForAllValues affects
    // only the next block.
    if (pendingGet)
    {
        LV2_Atom_Forge_Frame obj;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &obj, 0, map (LV2_PATCH__Get));
        lv2_atom_forge_pop (&forge, &obj);
        pendingGet = false;
    }
    lv2_atom_forge_pop (&forge, &seq);
    // A stopped transport is expected to stay put, so a stopped block at 500 expects 500 next
    // time.
    expectedPosition = position + (playing ? (int64_t) frames : 0);
    wasPlaying = playing;

    // The notify atom is reset before each run to type 0 and a size equal to its capacity minus
    // the header, 65536 - 8 = 65528 bytes, which tells the plug-in how much it may write.
    auto* notify = reinterpret_cast<LV2_Atom*> (p.notify.data());
    notify->type = 0;
    notify->size = (uint32_t) (p.notify.size() * 8 - sizeof (LV2_Atom));

    // Audio buffers are rebound every block because the caller may pass new pointers each time.
    // Ports 0 and 1 take in[0..1] and ports 2 and 3 take out[0..1], so both arrays need at least
    // two channels.
    for (uint32_t c = 0; c < 2; ++c)
    {
        p.descriptor->connect_port (handle, c, const_cast<float*> (in[c]));
        p.descriptor->connect_port (handle, 2 + c, out[c]);
    }
    p.descriptor->connect_port (handle, 4, p.control.data());
    p.descriptor->run (handle, frames);
}

bool Lv2Instance::setBlockLength (int32_t nominal, int32_t maximum)
{
    auto* iface = static_cast<const LV2_Options_Interface*> (impl->descriptor->extension_data (LV2_OPTIONS__interface));
    if (iface == nullptr || iface->set == nullptr)
        return false;
    // The new values go into the same fields that back the options given at instantiate, so those
    // entries change too.
    impl->nominalBlock = nominal;
    impl->maxBlock = maximum;
    const auto atomInt = map (LV2_ATOM__Int);
    const LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), atomInt, &impl->nominalBlock },
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), atomInt, &impl->maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    // True only for LV2_OPTIONS_SUCCESS; a plug-in refusing either option returns another status.
    return iface->set (handle, options) == LV2_OPTIONS_SUCCESS;
}

std::pair<int32_t, int32_t> Lv2Instance::blockLength()
{
    auto* iface = static_cast<const LV2_Options_Interface*> (impl->descriptor->extension_data (LV2_OPTIONS__interface));
    if (iface == nullptr || iface->get == nullptr)
        return { 0, 0 };
    // Size, type and value start zeroed so the plug-in fills in each option it knows.
    LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__nominalBlockLength), 0, 0, nullptr },
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), 0, 0, nullptr },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    // The returned status is ignored; read returns 0 for an option left unanswered or answered
    // with a type other than atom:Int.
    iface->get (handle, options);
    const auto read = [this] (const LV2_Options_Option& o)
    { return o.value != nullptr && o.type == map (LV2_ATOM__Int) ? *static_cast<const int32_t*> (o.value) : 0; };
    return { read (options[0]), read (options[1]) };
}

std::vector<std::pair<std::string, float>> Lv2Instance::outputParameterChanges()
{
    std::vector<std::pair<std::string, float>> changes;
    const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*> (impl->notify.data());
    // If the last run wrote no sequence, the type is still 0 from the reset in process and the
    // result is empty.
    if (seq->atom.type != map (LV2_ATOM__Sequence))
        return changes;
    const auto prefix = impl->bundle.uri + ":";
    // Only patch:Set objects with a float value are collected. The property URID is turned back
    // into its URI through the uris table and the "<plug-in URI>:" prefix is stripped, so
    // <uri>:gain becomes gain while other URIs come back whole.
    LV2_ATOM_SEQUENCE_FOREACH (seq, event)
    {
        if (event->body.type != map (LV2_ATOM__Object))
            continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
        if (object->body.otype != map (LV2_PATCH__Set))
            continue;
        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get (object, map (LV2_PATCH__property), &property, map (LV2_PATCH__value), &value, 0);
        if (property == nullptr || value == nullptr || value->type != map (LV2_ATOM__Float))
            continue;
        const std::string uri = impl->uris[reinterpret_cast<const LV2_Atom_URID*> (property)->body];
        changes.emplace_back (uri.rfind (prefix, 0) == 0 ? uri.substr (prefix.size()) : uri,
                              reinterpret_cast<const LV2_Atom_Float*> (value)->body);
    }
    return changes;
}

std::map<std::string, std::string> Lv2Instance::saveState()
{
    std::map<std::string, std::string> result;
    auto* iface = static_cast<const LV2_State_Interface*> (impl->descriptor->extension_data (LV2_STATE__interface));
    if (iface == nullptr)
        return result;
    struct Ctx { Lv2Instance* self; std::map<std::string, std::string>* out; } ctx { this, &result };
    // The callback reaches Ctx through the handle and stores each value's raw bytes under its key
    // URI. The type and flags are dropped, and a repeated key keeps its first value because
    // emplace does not overwrite.
    iface->save (handle, [] (LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t, uint32_t) -> LV2_State_Status
    {
        auto& c = *static_cast<Ctx*> (h);
        c.out->emplace (c.self->impl->uris[key], std::string (static_cast<const char*> (value), size));
        return LV2_STATE_SUCCESS;
    }, &ctx, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, impl->features.data());
    return result;
}

bool Lv2Instance::loadState (const std::map<std::string, std::string>& state)
{
    auto* iface = static_cast<const LV2_State_Interface*> (impl->descriptor->extension_data (LV2_STATE__interface));
    if (iface == nullptr)
        return false;
    struct Ctx { Lv2Instance* self; const std::map<std::string, std::string>* in; uint32_t stringType; } ctx { this, &state, map (LV2_ATOM__String) };
    // The callback looks each key URI up in state and returns its bytes typed as atom:String,
    // whatever type they were saved with, or null for an unknown key. The pointers point into
    // state, which outlives the restore call.
    return iface->restore (handle, [] (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void*
    {
        auto& c = *static_cast<Ctx*> (h);
        const auto it = c.in->find (c.self->impl->uris[key]);
        if (it == c.in->end())
            return nullptr;
        *size = it->second.size();
        *type = c.stringType;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return it->second.data();
    }, &ctx, 0, impl->features.data()) == LV2_STATE_SUCCESS;
}
}
