# JUCE's modules compiled once into one static, position-independent library that
# every test, tool and plug-in links.
find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(ZLIB REQUIRED)

add_library(juce_static STATIC)
target_link_libraries(juce_static
  PRIVATE juce::juce_core juce::juce_events juce::juce_data_structures juce::juce_graphics
          juce::juce_gui_basics juce::juce_gui_extra juce::juce_audio_basics
          juce::juce_audio_formats juce::juce_audio_processors
  PUBLIC  juce::pkgconfig_JUCE_IMG_LINUX_DEPS
          juce::pkgconfig_JUCE_CURL_LINUX_DEPS ZLIB::ZLIB)
# JUCE's recommended flags only set -O3; sanitizer builds choose their own level (CMakeLists.txt).
if(NOT ZQR_SANITIZE)
  target_link_libraries(juce_static PUBLIC juce::juce_recommended_config_flags)
endif()
target_compile_definitions(juce_static
  PUBLIC JUCE_WEB_BROWSER=0 JUCE_USE_CURL=1 JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
         JUCE_REPORT_APP_USAGE=0 JUCE_MODAL_LOOPS_PERMITTED=0 JUCE_DISPLAY_SPLASH_SCREEN=0
         JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0 JUCE_USE_MP3AUDIOFORMAT=0 JUCE_USE_LAME_AUDIO_FORMAT=0
         JUCE_PLUGINHOST_VST3=0 JUCE_PLUGINHOST_LADSPA=0 JUCE_PLUGINHOST_LV2=0
         JUCE_STANDALONE_APPLICATION=0
  INTERFACE $<TARGET_PROPERTY:juce_static,COMPILE_DEFINITIONS>)
target_include_directories(juce_static INTERFACE $<TARGET_PROPERTY:juce_static,INCLUDE_DIRECTORIES>)
target_link_libraries(juce_static PUBLIC pthread dl rt)
set_target_properties(juce_static PROPERTIES POSITION_INDEPENDENT_CODE ON
  C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
