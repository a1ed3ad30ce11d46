/*
 * Wraps one CLAP plug-in instance for offline rendering, with its own host. create builds the
 * host, then the instance, then reads the channel counts and the parameter catalogue. The
 * parameter helpers go through the plug-in's params extension. activate, startProcessing and
 * stopProcessing check the instance's state flags first, so they can be called again.
 */
#include "tools/zqr-render/RenderInstance.h"

#include <cstring>

namespace zqrrender
{
// Returns null and the library's error text when loading fails.
std::unique_ptr<claphost::ClapLibrary> openPluginLibrary (const juce::File& file, juce::String& error)
{
    auto lib = std::make_unique<claphost::ClapLibrary> (file.getFullPathName().toStdString());
    if (! lib->ok())
    {
        error = lib->error;
        return nullptr;
    }
    return lib;
}

std::unique_ptr<RenderInstance> RenderInstance::create (const claphost::ClapLibrary& library, const juce::String& pluginName,
                                                        const juce::String& label, juce::String& error)
{
    const auto fileName = juce::File (library.path).getFileName();
    const auto* desc = library.findDescriptor (pluginName.toStdString());
    // A missing or id-less descriptor is refused before any host is made.
    if (desc == nullptr || desc->id == nullptr)
    {
        error = fileName + " has no plug-in descriptor";
        return nullptr;
    }

    std::unique_ptr<RenderInstance> inst (new RenderInstance());
    inst->label = label;
    claphost::HostOptions offline;
    // Turns off timer, file-descriptor and GUI support for this host.
    offline.timers = offline.fds = offline.gui = false;
    inst->host = std::make_unique<claphost::Host> (offline, label.toStdString());
    inst->instance = std::make_unique<claphost::PluginInstance> (library, *inst->host, desc->id);
    // On failure `inst` is destroyed on return, taking its host with it.
    if (! inst->instance->ok())
    {
        error = "cannot create " + juce::String (desc->name) + " from " + fileName;
        return nullptr;
    }

    inst->inputChannels = inst->instance->mainChannels (true);
    inst->outputChannels = inst->instance->mainChannels (false);
    inst->parameters = readParameterCatalogue (*inst->instance);
    return inst;
}

bool RenderInstance::getParameterValue (clap_id id, double& value) const
{
    const auto* p = instance->params();
    // False when the plug-in has no params extension or get_value fails.
    return p != nullptr && p->get_value (instance->plugin, id, &value);
}

bool RenderInstance::textToValue (clap_id id, const juce::String& text, double& value) const
{
    return instance->textToValue (id, text.toStdString(), value);
}

juce::String RenderInstance::valueToText (clap_id id, double value) const
{
    // The zeroed buffer and the strnlen bound keep the length inside 256 bytes even without a
    // terminator; any failure gives an empty string.
    char text[256] = {};
    const auto* p = instance->params();
    if (p == nullptr || p->value_to_text == nullptr || ! p->value_to_text (instance->plugin, id, value, text, sizeof (text)))
        return {};
    return juce::String::fromUTF8 (text, (int) strnlen (text, sizeof (text)));
}

void RenderInstance::flushParameters (const claphost::InputEvents& events)
{
    // Sends the events with no output event list.
    instance->flush (&events, nullptr);
}

bool RenderInstance::activate (double sampleRate, uint32_t maxBlock, juce::String& error)
{
    // Deactivating first lets activate be called again with another rate or block size.
    if (instance->active)
        instance->deactivate();

    if (! instance->activate (sampleRate, maxBlock))
    {
        error = label + " refused to activate at " + juce::String (sampleRate) + " Hz, block " + juce::String (maxBlock);
        return false;
    }
    host->takeLatencyChanged(); // the value is read after activation anyway
    return true;
}

bool RenderInstance::startProcessing()
{
    // Starts only when active and not already processing; the return reports the real state, so a
    // refused start gives false.
    if (! instance->processing && instance->active)
        instance->startProcessing();
    return instance->processing;
}

void RenderInstance::stopProcessing()
{
    if (instance->processing)
        instance->stopProcessing();
}
} // namespace zqrrender
