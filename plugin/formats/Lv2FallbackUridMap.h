#pragma once

#include <lv2/urid/urid.h>

namespace zqrformats
{
// A URID map for hosts that offer none (lv2apply, lv2file): JUCE's client maps every URI it
// needs while an instance is made and refuses to run without a map. Such hosts exchange no
// atoms, so the numbers only have to agree within this process. Thread-safe; used at
// instantiation, never on an audio thread.
const LV2_URID_Map& fallbackUridMap();
} // namespace zqrformats
