// JUCE's VST3 client, compiled once per plug-in: its identity comes from the target's
// JucePlugin_* definitions (see plugin/formats/CMakeLists.txt). The copy keeps the sign of
// the host's position (see plugin/formats/SignedVst3Position.cmake).
#include "juce_VST3_Wrapper_signed_position.cpp"
