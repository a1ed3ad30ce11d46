/*
 * Turns one Sum slot's floats into a RemoteSettings record and judges whether a new record would
 * alter what a Send applies. decodeSumSettings relies on slotconv::decodeSumSlot for the layout
 * and fills fixed values for fields the slot does not carry. sameAppliedSettings compares two such
 * records field by field.
 */
#include "send/RemoteSettings.h"

#include "dsp/ZQRBandCompressorSample.h"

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
    // These are fixed here rather than decoded, so records from any slot always agree on adaptive
    // and the filter corners.
    c.adaptive = false;
    c.hpfHz = 20.0f;
    c.lpfHz = 20000.0f;
    c.collapse = v.collapse;
    c.detector = (uint32_t) v.detector;
    s.makeupDb = v.makeupDb;
    s.busLevelDb = v.busLevelDb;
    s.mode = v.distribution;
    s.packed = v.packed;
    // Outside the packed layout, cohesion is forced to 0, so whatever fields holds then never
    // reaches the record or the comparison.
    s.cohesion = v.packed ? v.fields.cohesion : 0.0f;
    return s;
}

bool sameAppliedSettings (const RemoteSettings& a, const RemoteSettings& b) noexcept
{
    // As bits, so that only the very same values count as unchanged.
    const auto same = [] (float x, float y) { return zqrdsp::floatBits (x) == zqrdsp::floatBits (y); };
    const auto& p = a.compressor;
    const auto& q = b.compressor;
    // Comparing bits treats -0 and +0 as different, while a NaN equals the same NaN bits. A sign
    // flip of zero therefore counts as a change, but a repeated NaN does not.
    return same (p.thresholdDb, q.thresholdDb) && same (p.ratio, q.ratio) && same (p.kneeDb, q.kneeDb)
           && same (p.attackMs, q.attackMs) && same (p.releaseMs, q.releaseMs) && p.autoRelease == q.autoRelease
           && same (p.collapse, q.collapse) && p.adaptive == q.adaptive && p.detector == q.detector
           && same (p.hpfHz, q.hpfHz) && same (p.lpfHz, q.lpfHz) && same (a.makeupDb, b.makeupDb)
           && same (a.mix, b.mix) && a.mode == b.mode && same (a.cohesion, b.cohesion) && a.packed == b.packed
           && a.nullTest == b.nullTest && a.sumFound == b.sumFound;
}
} // namespace sendbridge
