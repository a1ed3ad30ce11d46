# Eight changes to JUCE 7.0.5's plug-in clients, made on copies written at configure time.
# Configuring stops if JUCE's text ever differs from what is replaced here.

function(zqr_replace_required text_var source old new)
  string(FIND "${${text_var}}" "${old}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "JUCE's client differs from what this build patches: check ${source}")
  endif()
  string(REPLACE "${old}" "${new}" result "${${text_var}}")
  set(${text_var} "${result}" PARENT_SCOPE)
endfunction()

# Writes a patched copy of JUCE's `source`; configuring again when JUCE's file changes.
function(zqr_write_patched_copy source file text)
  file(WRITE ${file}.new "${text}")
  file(COPY_FILE ${file}.new ${file} ONLY_IF_DIFFERENT)
  file(REMOVE ${file}.new)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()

# Writes, under out_dir, copies that shadow JUCE's own when out_dir comes first on the include
# path: juce_audio_plugin_client/utility/juce_LinuxMessageThread.h, and
# juce_VST3_Wrapper_patched.cpp and juce_LV2_Client_patched.cpp (included by our entries).
function(zqr_write_patched_juce_clients modules_dir out_dir)
  # 1. The clients start JUCE's message thread for every instance, and that thread opened the X
  #    display at once. A host rendering headless must not get an X connection it never asked
  #    for (Xlib ends the whole process when such a display goes away); JUCE's windowing opens
  #    the display itself when an editor is first shown.
  set(source ${modules_dir}/juce_audio_plugin_client/utility/juce_LinuxMessageThread.h)
  file(READ ${source} text)
  zqr_replace_required(text ${source}
    "        MessageManager::getInstance()->setCurrentThreadAsMessageThread();\n        XWindowSystem::getInstance();\n"
    "        MessageManager::getInstance()->setCurrentThreadAsMessageThread();\n")
  zqr_write_patched_copy(${source} ${out_dir}/juce_audio_plugin_client/utility/juce_LinuxMessageThread.h "${text}")

  set(source ${modules_dir}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp)
  file(READ ${source} text)
  # 2. The VST3 client clamped the host's project time to zero. A host that pre-rolls latent
  #    plug-ins (Ardour gives them the position of their output) then reported every pre-roll
  #    block at 0, and the group could not place that audio.
  zqr_replace_required(text ${source}
    "info.setTimeInSamples (jmax ((juce::int64) 0, processContext.projectTimeSamples));"
    "info.setTimeInSamples ((juce::int64) processContext.projectTimeSamples);")
  # 3. A block longer than the host announced overran the client's buffers (heap corruption).
  #    Such a block is refused with silence, as VST3 allows a plug-in to.
  zqr_replace_required(text ${source}
    "        if ((processSetup.symbolicSampleSize == Vst::kSample64) != pluginInstance->isUsingDoublePrecision())\n            return kResultFalse;\n\n        if (data.processContext != nullptr)"
    "        if ((processSetup.symbolicSampleSize == Vst::kSample64) != pluginInstance->isUsingDoublePrecision())\n            return kResultFalse;\n\n        if (data.numSamples > processSetup.maxSamplesPerBlock)\n        {\n            for (Steinberg::int32 b = 0; b < data.numOutputs; ++b)\n                for (Steinberg::int32 c = 0; c < data.outputs[b].numChannels; ++c)\n                    if (data.outputs[b].channelBuffers32 != nullptr && data.outputs[b].channelBuffers32[c] != nullptr)\n                        std::fill_n (data.outputs[b].channelBuffers32[c], data.numSamples, 0.0f);\n            return kResultFalse;\n        }\n\n        if (data.processContext != nullptr)")
  # 4. The client's own host bypass, which states saved before the processors gave theirs kept
  #    beside the processor's state, is the processor's Bypass now: a session saved while the
  #    host had bypassed the plug-in opens bypassed, as it was.
  zqr_replace_required(text ${source}
    "        auto size = (uint64) sizeAsInt;\n"
    "        auto size = (uint64) sizeAsInt;\n        ValueTree privateData;\n")
  zqr_replace_required(text ${source}
    "                    setJucePrivateStateInformation (buffer + size, static_cast<int> (privateDataSize));\n"
    "                    privateData = ValueTree::readFromData (buffer + size, static_cast<size_t> (privateDataSize));\n")
  zqr_replace_required(text ${source}
    "            pluginInstance->setStateInformation (data, static_cast<int> (size));\n"
    "            pluginInstance->setStateInformation (data, static_cast<int> (size));\n\n        if (static_cast<bool> (privateData.getProperty (\"Bypass\", var (false))))\n            setBypassed (true);\n")
  # Its own headers are included relative to its folder; the copy lives elsewhere (and must
  # find the message-thread copy above).
  string(REPLACE "#include \"../utility/" "#include <juce_audio_plugin_client/utility/" text "${text}")
  string(REGEX REPLACE "(#include <juce_audio_plugin_client/utility/[A-Za-z_]+\\.h)\"" "\\1>" text "${text}")
  zqr_write_patched_copy(${source} ${out_dir}/juce_VST3_Wrapper_patched.cpp "${text}")

  set(source ${modules_dir}/juce_audio_plugin_client/LV2/juce_LV2_Client.cpp)
  file(READ ${source} text)
  # 5. The LV2 client set the processor's bypass from the host's enabled port in every block, so
  #    the plug-in's own Bypass (its editor button, a restored state, host automation) was undone
  #    at once. The port now moves the bypass only when the host changes it.
  zqr_replace_required(text ${source}
    "                    param->setValueNotifyingHost (isEnabled ? 0.0f : 1.0f);\n"
    "                    if (isEnabled != hostEnabled)\n                    {\n                        hostEnabled = isEnabled;\n                        param->setValueNotifyingHost (isEnabled ? 0.0f : 1.0f);\n                    }\n")
  zqr_replace_required(text ${source}
    "    std::atomic<bool> shouldSendStateChange { false };\n"
    "    std::atomic<bool> shouldSendStateChange { false };\n    bool hostEnabled = true;   // the enabled port's value when it last moved the bypass\n")
  # 6. A host that changes its block length in an open session says so through the options
  #    interface (our entry, Lv2Client.cpp); the client is then prepared again as at instantiation.
  zqr_replace_required(text ${source}
    "    void activate() {}\n"
    "    void activate() {}\n\n    void prepareForBlockLength (int blockLength)\n    {\n        const ScopedLock lock { processor->getCallbackLock() };\n        prepare (processor->getSampleRate(), blockLength);\n    }\n")
  # 7. The LV2 client ignored patch:Get, so a host asking for the current values (after loading
  #    a session, or a generic host filling its controls) got no answer. Every parameter is now
  #    sent with the next block, as the client sends any other change: through its lock-free
  #    cache of changed values.
  zqr_replace_required(text ${source}
    "    struct Options\n    {\n        bool parameterValue, gestureBegin, gestureEnd;\n    };"
    "    // A host asked for every value (patch:Get): each goes out with the next block.\n    void sendAllToHost() noexcept\n    {\n        for (auto* param : legacyParameters)\n            stateCache.setValueAndBits ((size_t) param->getParameterIndex(), param->getValue(), newClientValue);\n    }\n\n    struct Options\n    {\n        bool parameterValue, gestureBegin, gestureEnd;\n    };")
  zqr_replace_required(text ${source}
    "            patchSetHelper.processPatchSet (event, Callback { *this });\n"
    "            patchSetHelper.processPatchSet (event, Callback { *this });\n\n            if ((event->body.type == mLV2_ATOM__Object || event->body.type == mLV2_ATOM__Blank)\n                && reinterpret_cast<const LV2_Atom_Object*> (&event->body)->body.otype == mLV2_PATCH__Get)\n                parameters.sendAllToHost();\n")
  zqr_replace_required(text ${source}
    "    X (LV2_MIDI__MidiEvent)\n    X (LV2_PATCH__Set)\n    X (LV2_STATE__StateChanged)\n"
    "    X (LV2_MIDI__MidiEvent)\n    X (LV2_PATCH__Set)\n    X (LV2_PATCH__Get)\n    X (LV2_ATOM__Object)\n    X (LV2_ATOM__Blank)\n    X (LV2_STATE__StateChanged)\n")
  # 8. Hosts that set control ports only reach the parameters through ports of our entry
  #    (Lv2ParameterPorts.h), which needs the instance's processor.
  zqr_replace_required(text ${source}
    "    void activate() {}\n"
    "    void activate() {}\n\n    AudioProcessor& getProcessor() const noexcept { return *processor; }\n")
  string(REPLACE "#include \"JuceLV2Defines.h\"" "#include <JuceLV2Defines.h>" text "${text}")
  zqr_write_patched_copy(${source} ${out_dir}/juce_LV2_Client_patched.cpp "${text}")
endfunction()
