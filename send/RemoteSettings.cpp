#include "send/RemoteSettings.h"

namespace sendbridge
{
RemoteSettings decodeSumSettings (const float* p) noexcept
{
    const auto v = slotconv::decodeSumSlot (p);
    RemoteSettings s;
    s.sumFound = true;
    s.activeSends = v.activeSends;
    s.mix = v.mix;
    s.nullTest = v.nullTest;

    auto& c = s.compressor;
    c.thresholdDb = v.thresholdDb;
    c.ratio = v.ratio;
    c.kneeDb = v.kneeDb;
    c.attackMs = v.attackMs;
    c.releaseMs = v.releaseMs;
    c.autoRelease = v.autoRelease;
    c.adaptive = false;
    c.hpfHz = 20.0f;
    c.lpfHz = 20000.0f;
    c.collapse = v.collapse;
    c.detector = (uint32_t) v.detector;
    s.makeupDb = v.makeupDb;
    s.busLevelDb = v.busLevelDb;
    s.mode = v.distribution;
    s.packed = v.packed;
    s.cohesion = v.packed ? v.fields.cohesion : 0.0f;
    return s;
}
} // namespace sendbridge
