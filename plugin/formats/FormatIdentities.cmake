# How LV2 and VST3 hosts identify the two plug-ins. Sessions store these: never change them.
#   VST3 class IDs (JUCE: ABCDEF01 9182FAEB <manufacturer code> <plug-in code>)
#     ZQR Send  ABCDEF01-9182FAEB-43767468-5A715364
#     ZQR Sum   ABCDEF01-9182FAEB-43767468-5A71536D
# Vendor as in the CLAP files (plugin/PluginIdentity.h); the version is the project's.
file(STRINGS ${CMAKE_SOURCE_DIR}/plugin/PluginIdentity.h zqr_identity_lines REGEX "kVendor")
string(REGEX MATCH "kVendor = \"([^\"]*)\"" _ "${zqr_identity_lines}")
set(ZQR_VENDOR "${CMAKE_MATCH_1}")
if(NOT ZQR_VENDOR)
  message(FATAL_ERROR "plugin/PluginIdentity.h: vendor not found")
endif()
set(ZQR_PLUGIN_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")
math(EXPR ZQR_PLUGIN_VERSION_CODE "(${PROJECT_VERSION_MAJOR} << 16) + (${PROJECT_VERSION_MINOR} << 8) + ${PROJECT_VERSION_PATCH}" OUTPUT_FORMAT HEXADECIMAL)
set(ZQR_VENDOR_WEBSITE "https://corvanth.com")
set(ZQR_MANUFACTURER_CODE 0x43767468)   # 'Cvth'
set(ZQR_SEND_PLUGIN_CODE 0x5A715364)    # 'ZqSd'
set(ZQR_SUM_PLUGIN_CODE 0x5A71536D)     # 'ZqSm'
set(ZQR_SEND_LV2_URI "https://corvanth.com/plugins/zqr/send")
set(ZQR_SUM_LV2_URI "https://corvanth.com/plugins/zqr/sum")
