// JUCE's VST3 client, compiled once per plug-in: its identity comes from the target's
// JucePlugin_* definitions (see plugin/formats/CMakeLists.txt). The copy carries this build's
// changes to JUCE's client (see plugin/formats/JuceClientPatches.cmake).
#include "juce_VST3_Wrapper_patched.cpp"
