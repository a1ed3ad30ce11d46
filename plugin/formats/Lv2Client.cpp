// JUCE's LV2 client, compiled once per plug-in (its URI is the target's JucePlugin_LV2URI),
// behind an entry that carries the host's transport position between the blocks the host
// sends it on (see Lv2PositionCarry.h).

#define lv2_descriptor juceClientLv2Descriptor
#include <juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp>
#undef lv2_descriptor

#include "plugin/formats/Lv2InstanceTable.h"
#include "plugin/formats/Lv2PositionCarry.h"

namespace
{
// Both plug-ins are stereo in, stereo out; JUCE numbers its atom input after the audio ports.
constexpr int kAudioInputs = 2, kAudioOutputs = 2;
// Room for the host's events plus one position; more than the client asks hosts for.
constexpr uint32_t kSequenceBytes = 256u * 1024u;

struct InstanceExtras
{
    zqrformats::Lv2PositionCarry carry;
    const LV2_Atom_Sequence* hostInput = nullptr;
};

zqrformats::Lv2InstanceTable<InstanceExtras>& instances()
{
    static zqrformats::Lv2InstanceTable<InstanceExtras> table;
    return table;
}

uint32_t sequenceInputPort()
{
    using namespace juce::lv2_client;
    return (uint32_t) PortIndices (kAudioInputs, kAudioOutputs).getPortIndexFor (PortKind::seqInput);
}

const LV2_Descriptor& clientDescriptor() { return *juceClientLv2Descriptor (0); }

LV2_Handle instantiate (const LV2_Descriptor* d, double rate, const char* bundle, const LV2_Feature* const* features)
{
    auto handle = clientDescriptor().instantiate (d, rate, bundle, features);
    if (handle == nullptr)
        return nullptr;
    // The client refuses hosts without a URID map, so one is there.
    const auto* map = juce::lv2_client::findMatchingFeatureData<const LV2_URID_Map*> (features, LV2_URID__map);
    instances().add (handle, std::make_unique<InstanceExtras> (InstanceExtras { { *map, kSequenceBytes } }));
    return handle;
}

void connectPort (LV2_Handle handle, uint32_t port, void* data)
{
    if (port == sequenceInputPort())
        if (auto* extras = instances().find (handle))
            extras->hostInput = static_cast<const LV2_Atom_Sequence*> (data);
    clientDescriptor().connect_port (handle, port, data);
}

void run (LV2_Handle handle, uint32_t frames)
{
    auto* extras = instances().find (handle);
    if (extras == nullptr)
    {
        clientDescriptor().run (handle, frames);
        return;
    }
    const auto* input = extras->carry.sequenceForBlock (extras->hostInput);
    clientDescriptor().connect_port (handle, sequenceInputPort(), const_cast<LV2_Atom_Sequence*> (input));
    clientDescriptor().run (handle, frames);
    extras->carry.advance (frames);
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
        clientDescriptor().deactivate, cleanup, clientDescriptor().extension_data,
    };
    return &descriptor;
}
