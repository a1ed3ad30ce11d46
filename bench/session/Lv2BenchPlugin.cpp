// LV2 instances for the session benchmark, through lilv: any plug-in a bundle holds, with its
// own ports (audio, control, atom). Settings go to control input ports by name, or as
// patch:Set messages to the parameters a plug-in declares writable; the transport goes as
// time:Position on the first block and whenever the position jumps, as Ardour sends it.
#include "bench/session/BenchPlugin.h"

#include "tools/lv2-host/UridMap.h"

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/time/time.h>

#include <dlfcn.h>

#include <cmath>

namespace
{
// Size of each atom port buffer, held as 1024 uint64_t so every sequence starts 8-byte aligned.
constexpr size_t kAtomBytes = 8192;

// A node freed with its owner.
struct Node
{
    // Freed in the destructor; copying is deleted so no two Nodes free the same one.
    LilvNode* node;
    Node (LilvWorld* w, const char* uri) : node (lilv_new_uri (w, uri)) {}
    ~Node() { lilv_node_free (node); }
    Node (const Node&) = delete;
    Node& operator= (const Node&) = delete;
    // Converts implicitly so a Node can be passed straight to lilv calls taking a const LilvNode*.
    operator const LilvNode*() const { return node; }
};

class Lv2BenchFile;

// One lilv instance with every port connected to buffers it owns; process refills the atom inputs,
// repoints the main audio ports at the caller's buffers and runs.
class Lv2BenchPlugin final : public BenchPlugin
{
public:
    Lv2BenchPlugin (Lv2BenchFile& file, double sampleRate, uint32_t block);
    ~Lv2BenchPlugin() override;
    // False when lilv_plugin_instantiate returned null; create then discards the object.
    bool ok() const { return instance != nullptr; }

    // Main thread, before the first block.
    bool setByName (const std::string& name, double value);

    void process (const float* const* in, float* const* out, uint32_t frames, int64_t position) override;

private:
    // The lilv world, plug-in description and shared URID map are all read through this.
    Lv2BenchFile& file;
    // Options the plug-in may keep pointers to for its whole life.
    float rateOption;
    // minBlock is 1; maxBlock and nominalBlock are the block size given at creation.
    int32_t minBlock = 1, maxBlock, nominalBlock;
    // Ends with a zeroed entry as terminator; its value pointers point at the fields above, so
    // those must live as long as the instance.
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature {}, unmapFeature {}, optionsFeature {}, boundedFeature {};
    // The null-terminated list passed to instantiation.
    std::vector<const LV2_Feature*> features;

    LilvInstance* instance = nullptr;
    // Sized once to the port count and never resized, because control ports are connected to
    // addresses of its elements.
    std::vector<float> controls;                       // per port index
    // Zeroed block-sized buffers; every audio port starts on one of these, as do CV and unknown
    // ports.
    std::vector<std::vector<float>> silentAudio;       // inputs and outputs beyond the first two
    std::vector<std::vector<uint64_t>> atomBuffers;    // 8-byte aligned sequences
    std::vector<uint32_t> atomInputs, atomOutputs;     // indices into atomBuffers
    std::vector<uint32_t> mainIn, mainOut;             // port indices of the first two channels
    // Index into atomBuffers, or -1 when the plug-in has no atom input; time:Position and
    // patch:Set go only there.
    int eventInput = -1;                               // the atom buffer messages go to
    // Queued by setByName; sent on the next process call, then cleared.
    std::vector<std::pair<LV2_URID, float>> pendingSets;

    LV2_Atom_Forge forge {};
    LV2_URID timePosition, timeFrame, timeSpeed, timeBpm, patchSet, patchProperty, patchValue, atomChunk;
    bool sentPosition = false;
    // Position plus frames of the last block; time:Position is sent again whenever a block starts
    // elsewhere.
    int64_t expectedPosition = 0;
};

// Loads one bundle into its own lilv world and picks the plug-in whose bundle URI is that folder;
// instances made from it share the world and URID map.
class Lv2BenchFile final : public BenchPluginFile
{
public:
    explicit Lv2BenchFile (const std::string& bundleDir) : world (lilv_world_new()), path (bundleDir)
    {
        // Bundle URIs are directory URIs ending in a slash, so the comparison below needs one.
        auto* bundle = lilv_new_file_uri (world, nullptr, (bundleDir + "/").c_str());
        lilv_world_load_bundle (world, bundle);
        LILV_FOREACH (plugins, i, lilv_world_get_all_plugins (world))
        {
            const auto* p = lilv_plugins_get (lilv_world_get_all_plugins (world), i);
            // Only a plug-in from this bundle counts; when it holds several, the last one listed
            // is kept.
            if (lilv_node_equals (lilv_plugin_get_bundle_uri (p), bundle))
                plugin = p;
        }
        lilv_node_free (bundle);
        if (plugin == nullptr)
        {
            error = "no LV2 plug-in in " + bundleDir;
            return;
        }
        // Kept mapped for the process's life, whatever lilv does on an instance's release:
        // JUCE's process-wide objects live in the library until exit.
        char* binary = lilv_file_uri_parse (lilv_node_as_uri (lilv_plugin_get_library_uri (plugin)), nullptr);
        library = dlopen (binary, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        // A failed dlopen sets the error, but the plug-in URI is still recorded as the name below.
        if (library == nullptr)
            error = dlerror();
        lilv_free (binary);
        // The plug-in's URI serves as its name in messages.
        name = lilv_node_as_string (lilv_plugin_get_uri (plugin));
    }

    ~Lv2BenchFile() override { lilv_world_free (world); }

    std::unique_ptr<BenchPlugin> create (const BenchSettings& settings, double sampleRate, uint32_t block) override
    {
        // The instance is built and activated first; settings then change control values directly
        // or queue patch:Set messages for the first block.
        auto instance = std::make_unique<Lv2BenchPlugin> (*this, sampleRate, block);
        if (! instance->ok())
        {
            error = "cannot instantiate " + name;
            return nullptr;
        }
        for (auto& [setting, value] : settings)
            if (! instance->setByName (setting, value))
                reportUnknown (name, setting);
        return instance;
    }

    // The URI of the writable parameter labelled `label`; empty when there is none.
    std::string parameterLabelled (const std::string& label)
    {
        // Finds the plug-in's patch:writable parameters and compares each one's rdfs:label; with
        // several matches the last wins.
        Node writable (world, LV2_PATCH__writable), rdfsLabel (world, "http://www.w3.org/2000/01/rdf-schema#label");
        std::string found;
        auto* params = lilv_world_find_nodes (world, lilv_plugin_get_uri (plugin), writable, nullptr);
        LILV_FOREACH (nodes, i, params)
        {
            const auto* p = lilv_nodes_get (params, i);
            auto* l = lilv_world_get (world, p, rdfsLabel, nullptr);
            if (l != nullptr && label == lilv_node_as_string (l))
                found = lilv_node_as_uri (p);
            lilv_node_free (l);
        }
        lilv_nodes_free (params);
        return found;
    }

    LilvWorld* world;
    const LilvPlugin* plugin = nullptr;
    zqrtest::UridMap urids;
    std::string path, name;

private:
    void* library = nullptr;
};

// Sets up options and features before instantiating, since the plug-in may read them then and keep
// the pointers. It then connects every port and activates last.
Lv2BenchPlugin::Lv2BenchPlugin (Lv2BenchFile& f, double sampleRate, uint32_t block)
    : file (f), rateOption ((float) sampleRate), maxBlock ((int32_t) block), nominalBlock ((int32_t) block)
{
    auto* map = &file.urids.map;
    // Maps through the file's shared map, so URIDs agree across instances of the same file and
    // with its forge.
    const auto m = [map] (const char* uri) { return map->map (map->handle, uri); };
    const auto atomInt = m (LV2_ATOM__Int);
    options = {
        { LV2_OPTIONS_INSTANCE, 0, m (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), atomInt, &minBlock },
        { LV2_OPTIONS_INSTANCE, 0, m (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), atomInt, &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, m (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), atomInt, &nominalBlock },
        { LV2_OPTIONS_INSTANCE, 0, m (LV2_PARAMETERS__sampleRate), sizeof (float), m (LV2_ATOM__Float), &rateOption },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    mapFeature = { LV2_URID__map, &file.urids.map };
    unmapFeature = { LV2_URID__unmap, &file.urids.unmap };
    optionsFeature = { LV2_OPTIONS__options, options.data() };
    // Advertises that no block will be longer than maxBlock.
    boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    features = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    lv2_atom_forge_init (&forge, map);
    timePosition = m (LV2_TIME__Position);
    timeFrame = m (LV2_TIME__frame);
    timeSpeed = m (LV2_TIME__speed);
    timeBpm = m (LV2_TIME__beatsPerMinute);
    patchSet = m (LV2_PATCH__Set);
    patchProperty = m (LV2_PATCH__property);
    patchValue = m (LV2_PATCH__value);
    atomChunk = m (LV2_ATOM__Chunk);

    auto* world = file.world;
    const auto* plugin = file.plugin;
    // On failure the constructor stops with instance null and no ports connected, which ok()
    // reports.
    instance = lilv_plugin_instantiate (plugin, sampleRate, features.data());
    if (instance == nullptr)
        return;

    Node audio (world, LV2_CORE__AudioPort), control (world, LV2_CORE__ControlPort), atom (world, LV2_ATOM__AtomPort),
        input (world, LV2_CORE__InputPort), enabled (world, LV2_CORE__enabled), designation (world, LV2_CORE__designation),
        position (world, LV2_TIME__Position);
    const auto ports = lilv_plugin_get_num_ports (plugin);
    // Every port gets a slot whatever its type, so controls[i] is indexed by port number.
    controls.assign (ports, 0.0f);
    std::vector<float> defaults (ports);
    // Defaults per port; a port without one comes back NaN and starts at 0 below.
    lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());
    silentAudio.reserve (ports);
    atomBuffers.reserve (ports);
    int positionInput = -1;
    for (uint32_t i = 0; i < ports; ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool isInput = lilv_port_is_a (plugin, port, input);
        if (lilv_port_is_a (plugin, port, audio))
        {
            auto& main = isInput ? mainIn : mainOut;
            // The first two audio inputs and outputs form the main stereo pair; a mono plug-in has
            // one, and later audio ports stay silent.
            if (main.size() < 2)
                main.push_back (i);
            // Every audio port starts on a silent buffer so none is left unconnected; process
            // repoints the main ones each block.
            silentAudio.emplace_back (block, 0.0f);
            lilv_instance_connect_port (instance, i, silentAudio.back().data());
        }
        else if (lilv_port_is_a (plugin, port, control))
        {
            auto* d = lilv_port_get (plugin, port, designation);
            const bool isEnable = d != nullptr && lilv_node_equals (d, enabled);
            lilv_node_free (d);
            // A port designated lv2:enabled is held at 1 so the plug-in runs enabled; other
            // controls start at their default, or 0 without one.
            controls[i] = isEnable ? 1.0f : (std::isnan (defaults[i]) ? 0.0f : defaults[i]);
            lilv_instance_connect_port (instance, i, &controls[i]);
        }
        else if (lilv_port_is_a (plugin, port, atom))
        {
            atomBuffers.emplace_back (kAtomBytes / 8, 0);
            const auto index = (uint32_t) atomBuffers.size() - 1;
            (isInput ? atomInputs : atomOutputs).push_back (index);
            // The first atom input that supports time:Position events receives the transport.
            if (isInput && positionInput < 0 && lilv_port_supports_event (plugin, port, position))
                positionInput = (int) index;
            lilv_instance_connect_port (instance, i, atomBuffers.back().data());
        }
        else
        {
            // CV and unknown ports: a silent block.
            silentAudio.emplace_back (block, 0.0f);
            lilv_instance_connect_port (instance, i, silentAudio.back().data());
        }
    }
    // Messages go where the transport goes, else to the first event input.
    eventInput = positionInput >= 0 ? positionInput : (atomInputs.empty() ? -1 : (int) atomInputs[0]);
    pendingSets.reserve (8);
    // Activated only once every port is connected.
    lilv_instance_activate (instance);
}

// Deactivates before freeing, and only when instantiation succeeded.
Lv2BenchPlugin::~Lv2BenchPlugin()
{
    if (instance != nullptr)
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
}

// Control input ports are tried first, matched by the name they show; otherwise a writable
// parameter with that label is queued as a patch:Set, which needs an atom input to carry it.
// Returns false when neither is found.
bool Lv2BenchPlugin::setByName (const std::string& name, double value)
{
    Node control (file.world, LV2_CORE__ControlPort), input (file.world, LV2_CORE__InputPort);
    const auto* plugin = file.plugin;
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports (plugin); ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        if (! lilv_port_is_a (plugin, port, control) || ! lilv_port_is_a (plugin, port, input))
            continue;
        auto* portName = lilv_port_get_name (plugin, port);
        const bool match = portName != nullptr && name == lilv_node_as_string (portName);
        lilv_node_free (portName);
        if (match)
        {
            // Written into the connected value, which the plug-in reads on its next run.
            controls[i] = (float) value;
            return true;
        }
    }
    const auto uri = file.parameterLabelled (name);
    if (uri.empty() || eventInput < 0)
        return false;
    // The property URI is mapped here, on the main thread, so process only copies numbers.
    pendingSets.emplace_back (file.urids.map.map (file.urids.map.handle, uri.c_str()), (float) value);
    return true;
}

// Rewrites every atom input each block: inputs other than eventInput get an empty sequence, and
// eventInput gets one holding the transport when needed and all pending sets.
void Lv2BenchPlugin::process (const float* const* in, float* const* out, uint32_t frames, int64_t position)
{
    for (const auto index : atomInputs)
    {
        auto& buffer = atomBuffers[index];
        if ((int) index != eventInput)
        {
            auto* seq = reinterpret_cast<LV2_Atom_Sequence*> (buffer.data());
            seq->atom.type = forge.Sequence;
            // The atom's size covers only the sequence body header, so the sequence holds no
            // events.
            seq->atom.size = sizeof (LV2_Atom_Sequence_Body);
            seq->body.unit = seq->body.pad = 0;
            continue;
        }
        // The forge may fill the whole buffer, 1024 × 8 = 8192 bytes.
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (buffer.data()), buffer.size() * 8);
        LV2_Atom_Forge_Frame seq;
        lv2_atom_forge_sequence_head (&forge, &seq, 0);
        // Example: after 64 frames at 1000, expectedPosition is 1064; a call at 1064 sends
        // nothing, while one at 0, a wrap, sends time:Position again.
        if (! sentPosition || position != expectedPosition)
        {
            LV2_Atom_Forge_Frame obj;
            // Every event is stamped frame 0, the start of the block.
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &obj, 0, timePosition);
            lv2_atom_forge_key (&forge, timeFrame);
            lv2_atom_forge_long (&forge, position);
            lv2_atom_forge_key (&forge, timeSpeed);
            // Speed 1 marks the transport as rolling, at a fixed 120 BPM.
            lv2_atom_forge_float (&forge, 1.0f);
            lv2_atom_forge_key (&forge, timeBpm);
            lv2_atom_forge_float (&forge, 120.0f);
            lv2_atom_forge_pop (&forge, &obj);
            sentPosition = true;
        }
        // Each queued set goes out once, in the first block after it was queued.
        for (auto& [property, value] : pendingSets)
        {
            LV2_Atom_Forge_Frame obj;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &obj, 0, patchSet);
            lv2_atom_forge_key (&forge, patchProperty);
            lv2_atom_forge_urid (&forge, property);
            lv2_atom_forge_key (&forge, patchValue);
            lv2_atom_forge_float (&forge, value);
            lv2_atom_forge_pop (&forge, &obj);
        }
        pendingSets.clear();
        lv2_atom_forge_pop (&forge, &seq);
    }
    // Each output atom is reset to an empty Chunk whose size is the buffer's capacity, telling the
    // plug-in how much it may write.
    for (const auto index : atomOutputs)
    {
        auto* atom = reinterpret_cast<LV2_Atom*> (atomBuffers[index].data());
        atom->type = atomChunk;
        atom->size = (uint32_t) (kAtomBytes - sizeof (LV2_Atom));
    }
    // Reconnected every block, since the session may pass different buffers each time.
    for (size_t c = 0; c < mainIn.size(); ++c)
        lilv_instance_connect_port (instance, mainIn[c], const_cast<float*> (in[c]));
    for (size_t c = 0; c < mainOut.size(); ++c)
        lilv_instance_connect_port (instance, mainOut[c], out[c]);
    lilv_instance_run (instance, frames);
    // The next block should follow on directly; any other position counts as a jump.
    expectedPosition = position + frames;
}
} // namespace

// Always returns a file object; ok() tells whether the bundle loaded.
std::unique_ptr<BenchPluginFile> openLv2Bundle (const std::string& bundleDir)
{
    return std::make_unique<Lv2BenchFile> (bundleDir);
}
