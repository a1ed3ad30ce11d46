#pragma once

#include "BridgeReport.h"

#include <cstdint>
#include <string>

namespace zqrbridge
{
// The colour a Bus number is shown in by the plug-ins' editors, as 0xRRGGBB.
uint32_t busColourRgb (int bus);

// Aligned columns for a person; `colour` wraps Bus numbers in 24-bit colour escapes.
std::string formatText (const BridgeReport& report, bool colour);

// One JSON object (no trailing newline) for scripts.
std::string formatJson (const BridgeReport& report);

// Exit status of a one-shot status: 0 region read, 1 no region, 2 region unreadable or too small.
int exitCodeFor (const BridgeReport& report);
} // namespace zqrbridge
