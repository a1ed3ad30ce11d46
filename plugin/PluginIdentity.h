#pragma once

#include "ZQRVersion.h"

// Shared by both deliverables: hosts identify our plug-ins by these.
namespace zqrplugin
{
    constexpr const char* kIdPrefix = "com.corvanth";
    constexpr const char* kVendor = "Corvanth";
    constexpr const char* kVersion = ZQR_VERSION_STRING;
}
