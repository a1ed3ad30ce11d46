// JUCE's VST3 client, compiled once per plug-in: its identity comes from the target's
// JucePlugin_* definitions (see plugin/formats/CMakeLists.txt).
#include <juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp>
