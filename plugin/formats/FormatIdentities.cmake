# How LV2 and VST3 hosts identify the two plug-ins. Sessions store these: never change them.
#   VST3 class IDs (JUCE: ABCDEF01 9182FAEB <manufacturer code> <plug-in code>)
#     ZQR Send  ABCDEF01-9182FAEB-43767468-5A715364
#     ZQR Sum   ABCDEF01-9182FAEB-43767468-5A71536D
# Vendor and version are those of the CLAP files (plugin/PluginIdentity.h).
file(STRINGS ${CMAKE_SOURCE_DIR}/plugin/PluginIdentity.h zqr_identity_lines REGEX "kVendor|kVersion")
string(REGEX MATCH "kVendor = \"([^\"]*)\"" _ "${zqr_identity_lines}")
set(ZQR_VENDOR "${CMAKE_MATCH_1}")
string(REGEX MATCH "kVersion = \"([0-9]+)\\.([0-9]+)\\.([0-9]+)\"" _ "${zqr_identity_lines}")
set(ZQR_PLUGIN_VERSION "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
math(EXPR ZQR_PLUGIN_VERSION_CODE "(${CMAKE_MATCH_1} << 16) + (${CMAKE_MATCH_2} << 8) + ${CMAKE_MATCH_3}" OUTPUT_FORMAT HEXADECIMAL)
if(NOT ZQR_VENDOR OR NOT CMAKE_MATCH_3)
  message(FATAL_ERROR "plugin/PluginIdentity.h: vendor or version not found")
endif()
set(ZQR_VENDOR_WEBSITE "https://corvanth.com")
set(ZQR_MANUFACTURER_CODE 0x43767468)   # 'Cvth'
set(ZQR_SEND_PLUGIN_CODE 0x5A715364)    # 'ZqSd'
set(ZQR_SUM_PLUGIN_CODE 0x5A71536D)     # 'ZqSm'
set(ZQR_SEND_LV2_URI "https://corvanth.com/plugins/zqr/send")
set(ZQR_SUM_LV2_URI "https://corvanth.com/plugins/zqr/sum")
