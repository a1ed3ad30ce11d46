# JUCE's VST3 client clamps the host's project time to zero. A host that pre-rolls latent
# plug-ins (Ardour gives them the position of their output) then reports every pre-roll block
# at 0, and the group cannot place that audio. This writes a copy of JUCE's wrapper that
# passes the position on with its sign; the configure step stops if JUCE's line changes.
function(zqr_write_signed_vst3_wrapper modules_dir out_file)
  set(source ${modules_dir}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp)
  file(READ ${source} text)
  set(clamped "info.setTimeInSamples (jmax ((juce::int64) 0, processContext.projectTimeSamples));")
  string(FIND "${text}" "${clamped}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "JUCE's VST3 wrapper no longer clamps the position as expected: check ${source}")
  endif()
  string(REPLACE "${clamped}" "info.setTimeInSamples ((juce::int64) processContext.projectTimeSamples);" text "${text}")
  # Its own headers are included relative to its folder; the copy lives elsewhere.
  string(REPLACE "#include \"../utility/" "#include <juce_audio_plugin_client/utility/" text "${text}")
  string(REGEX REPLACE "(#include <juce_audio_plugin_client/utility/[A-Za-z_]+\\.h)\"" "\\1>" text "${text}")
  file(WRITE ${out_file}.new "${text}")
  file(COPY_FILE ${out_file}.new ${out_file} ONLY_IF_DIFFERENT)
  file(REMOVE ${out_file}.new)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()
