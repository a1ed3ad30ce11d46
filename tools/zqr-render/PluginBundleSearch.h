#pragma once

#include <juce_core/juce_core.h>

namespace zqrrender
{
// The folders searched for "<name>.clap" when none is given, in order: the prefix's lib/clap
// beside an installed tool (<prefix>/bin/zqr-render), the build's plug-in folder, then where
// CLAP hosts look: ~/.clap, /usr/lib/clap, /usr/local/lib/clap.
juce::Array<juce::File> pluginSearchFolders (const juce::File& executable);

// "<name>.clap" in an explicit folder, else in the first search folder that has it. Returns a
// non-existent file when none has it.
juce::File findPluginBundle (const juce::String& bundleName, const juce::File& explicitFolder);
} // namespace zqrrender
