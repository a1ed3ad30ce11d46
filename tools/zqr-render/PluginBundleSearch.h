#pragma once

#include <juce_core/juce_core.h>

namespace zqrrender
{
// Where the tool looks for "<name>.clap": an explicit folder, else the build's plug-in
// folder and then ~/.clap. Returns a non-existent file when none has it.
juce::File findPluginBundle (const juce::String& bundleName, const juce::File& explicitFolder);
} // namespace zqrrender
