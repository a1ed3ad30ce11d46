// JUCE's LV2 client, compiled once per plug-in (its URI is the target's JucePlugin_LV2URI),
// behind an entry that carries the host's transport position between the blocks the host
// sends it on (see Lv2PositionCarry.h) and prepares the client for the host's nominal block
// (see Lv2BlockLength.h), and again whenever the host changes its block length through the
// options interface (see Lv2BlockOptions.h); hosts that set control ports only reach every
// parameter through ports of its own (see Lv2ParameterPorts.h). The client and its
// message-thread header are this build's copies (see JuceClientPatches.cmake). The bundle's TTL
// files are this build's own (Lv2Turtle.h).

#define lv2_descriptor juceClientLv2Descriptor
#include <juce_LV2_Client_patched.cpp>
#undef lv2_descriptor

#include "plugin/formats/Lv2BlockLength.h"
#include "plugin/formats/Lv2BlockOptions.h"
#include "plugin/formats/Lv2BlockSplitter.h"
#include "plugin/formats/Lv2FallbackUridMap.h"
#include "plugin/formats/Lv2InstanceTable.h"
#include "plugin/formats/Lv2ParameterPorts.h"
#include "plugin/formats/Lv2PositionCarry.h"
#include "plugin/formats/Lv2Turtle.h"

namespace
{
// Both plug-ins are stereo in, stereo out; JUCE numbers its atom input after the audio ports.
constexpr int kAudioInputs = 2, kAudioOutputs = 2;
// Room for the host's events plus one position; more than the client asks hosts for.
constexpr uint32_t kSequenceBytes = 256u * 1024u;

struct InstanceExtras
{
    zqrformats::Lv2PositionCarry carry;
    zqrformats::Lv2BlockOptions blockOptions;
    zqrformats::Lv2ParameterPorts parameterPorts;
    const LV2_Atom_Sequence* hostInput = nullptr;
    std::unique_ptr<zqrformats::Lv2BlockSplitter> splitter;   // whenever the prepared block is known
    // Where the client writes while the host leaves the output port unconnected (hosts with
    // audio and control ports only); nobody reads it, and a full one only drops the client's
    // reports. Owned by the host's audio thread.
    std::vector<uint64_t> spareOutput = std::vector<uint64_t> (kSequenceBytes / sizeof (uint64_t));
};

zqrformats::Lv2InstanceTable<InstanceExtras>& instances()
{
    static zqrformats::Lv2InstanceTable<InstanceExtras> table;
    return table;
}

uint32_t portIndex (juce::lv2_client::PortKind kind)
{
    using namespace juce::lv2_client;
    return (uint32_t) PortIndices (kAudioInputs, kAudioOutputs).getPortIndexFor (kind);
}

const LV2_Descriptor& clientDescriptor() { return *juceClientLv2Descriptor (0); }

LV2_Handle instantiate (const LV2_Descriptor* d, double rate, const char* bundle, const LV2_Feature* const* hostFeatures)
{
    const auto* map = juce::lv2_client::findMatchingFeatureData<const LV2_URID_Map*> (hostFeatures, LV2_URID__map);
    // A host without a URID map gets this process's own (see Lv2FallbackUridMap.h).
    const LV2_Feature fallbackMap { LV2_URID__map, const_cast<LV2_URID_Map*> (&zqrformats::fallbackUridMap()) };
    std::vector<const LV2_Feature*> withMap;
    if (map == nullptr)
    {
        for (auto* f = hostFeatures; f != nullptr && *f != nullptr; ++f)
            withMap.push_back (*f);
        withMap.push_back (&fallbackMap);
        withMap.push_back (nullptr);
        map = &zqrformats::fallbackUridMap();
    }
    const auto* features = map == &zqrformats::fallbackUridMap() ? withMap.data() : hostFeatures;

    const zqrformats::Lv2BlockLength blockLength (features, *map);
    const auto* hostOptions = juce::lv2_client::findMatchingFeatureData<const LV2_Options_Option*> (features, LV2_OPTIONS__options);
    const zqrformats::Lv2BlockOptions blockOptions (*map, hostOptions);
    auto handle = clientDescriptor().instantiate (d, rate, bundle, blockLength.features());
    if (handle == nullptr)
        return nullptr;
    auto& processor = static_cast<juce::lv2_client::LV2PluginInstance*> (handle)->getProcessor();
    const auto firstParameterPort = portIndex (juce::lv2_client::PortKind::enabledInput) + 1;
    auto extras = std::make_unique<InstanceExtras> (InstanceExtras { { *map, kSequenceBytes }, blockOptions,
                                                                     { processor, firstParameterPort }, nullptr, nullptr });
    // Made whenever the prepared block is known, so that a later, shorter block length splits too.
    const uint32_t prepared = blockLength.preparedBlock() > 0 ? blockLength.preparedBlock() : blockOptions.clientBlock();
    if (prepared > 0)
        extras->splitter = std::make_unique<zqrformats::Lv2BlockSplitter> (*map, prepared, kSequenceBytes);
    auto* spare = reinterpret_cast<LV2_Atom_Sequence*> (extras->spareOutput.data());
    clientDescriptor().connect_port (handle, portIndex (juce::lv2_client::PortKind::seqOutput), spare);
    if (extras->splitter != nullptr)
        extras->splitter->connectOutputSequence (spare);
    instances().add (handle, std::move (extras));
    return handle;
}

void connectPort (LV2_Handle handle, uint32_t port, void* data)
{
    using juce::lv2_client::PortKind;
    if (auto* extras = instances().find (handle))
    {
        if (extras->parameterPorts.connect (port, data))
            return;   // ours alone: JUCE's client knows only its own ports
        if (port == portIndex (PortKind::seqInput))
            extras->hostInput = static_cast<const LV2_Atom_Sequence*> (data);
        if (extras->splitter != nullptr)
        {
            if (port < (uint32_t) (kAudioInputs + kAudioOutputs))
                extras->splitter->connectAudio (port, static_cast<float*> (data));
            else if (port == portIndex (PortKind::seqOutput) && data != nullptr)
                extras->splitter->connectOutputSequence (static_cast<LV2_Atom_Sequence*> (data));
        }
        if (port == portIndex (PortKind::seqOutput) && data == nullptr)
        {
            data = extras->spareOutput.data();
            if (extras->splitter != nullptr)
                extras->splitter->connectOutputSequence (static_cast<LV2_Atom_Sequence*> (data));
        }
    }
    clientDescriptor().connect_port (handle, port, data);
}

void runPiece (LV2_Handle handle, InstanceExtras& extras, const LV2_Atom_Sequence* input, uint32_t frames)
{
    clientDescriptor().connect_port (handle, portIndex (juce::lv2_client::PortKind::seqInput), const_cast<LV2_Atom_Sequence*> (input));
    clientDescriptor().run (handle, frames);
    extras.carry.advance (frames);
}

void run (LV2_Handle handle, uint32_t frames)
{
    auto* extras = instances().find (handle);
    if (extras == nullptr)
    {
        clientDescriptor().run (handle, frames);
        return;
    }
    extras->parameterPorts.applyMoved (static_cast<juce::lv2_client::LV2PluginInstance*> (handle)->getProcessor());
    if (extras->splitter == nullptr || frames <= extras->splitter->piece())
    {
        runPiece (handle, *extras, extras->carry.sequenceForBlock (extras->hostInput), frames);
        return;
    }
    // Longer than the client was prepared for: in pieces, the host's events with the first.
    extras->splitter->run (
        frames, portIndex (juce::lv2_client::PortKind::seqOutput),
        [handle] (uint32_t port, void* data) { clientDescriptor().connect_port (handle, port, data); },
        [handle, extras] (uint32_t offset, uint32_t n)
        {
            runPiece (handle, *extras, offset == 0 ? extras->carry.sequenceForBlock (extras->hostInput)
                                                   : extras->carry.sequenceForContinuation(), n);
        });
}

uint32_t getOptions (LV2_Handle handle, LV2_Options_Option* options)
{
    auto* extras = instances().find (handle);
    return extras != nullptr ? extras->blockOptions.get (options) : LV2_OPTIONS_ERR_UNKNOWN;
}

// A new block length from the host: the client is prepared for it (latency 4 new blocks) and
// longer host blocks run in pieces of it. LV2 never calls this beside run().
uint32_t setOptions (LV2_Handle handle, const LV2_Options_Option* options)
{
    auto* extras = instances().find (handle);
    if (extras == nullptr)
        return LV2_OPTIONS_ERR_UNKNOWN;
    const auto before = extras->blockOptions.clientBlock();
    const auto status = extras->blockOptions.set (options);
    const auto block = extras->blockOptions.clientBlock();
    if (block > 0 && block != before)
    {
        static_cast<juce::lv2_client::LV2PluginInstance*> (handle)->prepareForBlockLength ((int) block);
        if (extras->splitter != nullptr)
            extras->splitter->setPiece (block);
    }
    return status;
}

// The TTL step's entry: this build writes the bundle's files instead of JUCE's client.
int writeTurtle (const char* libraryPath)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto processor = juce::lv2_client::LV2PluginInstance::createProcessorInstance();
    const juce::File library = juce::File::getCurrentWorkingDirectory().getChildFile (juce::CharPointer_UTF8 (libraryPath));
    const auto version = juce::StringArray::fromTokens (JucePlugin_VersionString, ".", "");

    zqrformats::Lv2TurtleInfo info;
    info.uri = JucePlugin_LV2URI;
    info.uiUri = juce::lv2_client::JucePluginLV2UriUi;
    info.name = JucePlugin_Name;
    info.comment = ZQR_LV2_COMMENT;
    info.version = JucePlugin_VersionString;
    info.vendor = JucePlugin_Manufacturer;
    info.vendorWebsite = JucePlugin_ManufacturerWebsite;
    info.binaryFile = library.getFileName();
    info.audioInputs = kAudioInputs;
    info.audioOutputs = kAudioOutputs;
    info.minorVersion = version[version.size() - 2].getIntValue();
    info.microVersion = version[version.size() - 1].getIntValue();
    info.parameterIri = [] (const juce::AudioProcessorParameter& p) { return juce::lv2_client::ParameterStorage::getIri (p); };

    const auto result = zqrformats::writeLv2Turtle (*processor, info, library.getParentDirectory());
    if (result.failed())
        std::cerr << result.getErrorMessage() << '\n';
    return result.wasOk() ? 0 : 1;
}

const void* extensionData (const char* uri)
{
    static const struct { int (*doRecall) (const char*); } turtleWriter { writeTurtle };
    static const LV2_Options_Interface options { getOptions, setOptions };
    if (std::strcmp (uri, JUCE_TURTLE_RECALL_URI) == 0)
        return &turtleWriter;
    if (std::strcmp (uri, LV2_OPTIONS__interface) == 0)
        return &options;
    return clientDescriptor().extension_data (uri);
}

void cleanup (LV2_Handle handle)
{
    instances().remove (handle);
    clientDescriptor().cleanup (handle);
}
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    if (index != 0)
        return nullptr;
    static const LV2_Descriptor descriptor {
        clientDescriptor().URI, instantiate, connectPort, clientDescriptor().activate, run,
        clientDescriptor().deactivate, cleanup, extensionData,
    };
    return &descriptor;
}
