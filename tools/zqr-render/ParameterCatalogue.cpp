#include "tools/zqr-render/ParameterCatalogue.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>

namespace zqrrender
{
clap_id clapIdForParameterId (const juce::String& parameterId)
{
    uint32_t hash = 2166136261u;
    for (auto* c = parameterId.toRawUTF8(); *c != 0; ++c)
    {
        hash ^= (uint8_t) *c;
        hash *= 16777619u;
    }
    return hash == CLAP_INVALID_ID ? hash - 1 : hash;
}

namespace
{
void learnParameterIds (const claphost::PluginInstance& instance, std::vector<ParameterInfo>& parameters)
{
    // CLAP offers only numeric ids and display names. Our plug-ins save their parameters as
    // XML with one PARAM element per parameter ID, and number them by a hash of that ID, so
    // the saved state tells which typed ID ("unison", "sendtosum") is which parameter.
    std::vector<uint8_t> blob;
    if (parameters.empty() || ! instance.saveState (blob) || blob.empty())
        return;

    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.data(), (int) blob.size());
    if (xml == nullptr)
        return;

    for (auto* e : xml->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = e->getStringAttribute ("id");
        const auto hashed = clapIdForParameterId (id);

        for (auto& p : parameters)
            if (p.id == hashed)
                p.key = id;
    }
}
} // namespace

std::vector<ParameterInfo> readParameterCatalogue (const claphost::PluginInstance& instance)
{
    std::vector<ParameterInfo> parameters;
    for (const auto& info : instance.paramInfos())
    {
        ParameterInfo p;
        p.id = info.id;
        p.cookie = info.cookie;
        p.name = juce::String::fromUTF8 (info.name, (int) strnlen (info.name, sizeof (info.name)));
        p.module = juce::String::fromUTF8 (info.module, (int) strnlen (info.module, sizeof (info.module)));
        p.minValue = info.min_value;
        p.maxValue = info.max_value;
        p.defaultValue = info.default_value;
        p.flags = info.flags;
        parameters.push_back (p);
    }
    learnParameterIds (instance, parameters);
    return parameters;
}
} // namespace zqrrender
