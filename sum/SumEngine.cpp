#include "sum/SumEngine.h"

#include "bridge/AudioBridge.h"
#include "bridge/SlotConventions.h"
#include "dsp/FiniteFour.h"
#include "dsp/ZQRBandCompressorSample.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zqrsum
{
namespace
{
constexpr int kMaxBlock = audiobridge::kRingSize;
constexpr float kMaxReductionDb = 120.0f;

float clampReduction (float db) noexcept
{
    if (! std::isfinite (db) || db < 0.0f)
        return 0.0f;
    return std::min (db, kMaxReductionDb);
}
} // namespace

void SumEngine::prepare (double newSampleRate, int maximumBlockSize, float linkFraction)
{
    meterBlockLength = -1; // the rate may have changed
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;

    link.reset (sampleRate, 0.01);
    link.setCurrentAndTargetValue (juce::jlimit (0.0f, 1.0f, linkFraction));

    const int size = juce::jlimit (0, kMaxBlock, maximumBlockSize);
    detector.setSize (2, size);
    decision.setSize (2, size);
    readBuffer.setSize (2, size);
    reductions.setSize (3, size);

    for (auto* compressor : { &linked, &left, &right })
        compressor->prepare (sampleRate);

    // Twice the latency the Sends report: more than any reader of this build or an earlier one
    // looks back behind the window it reads.
    coverLength = std::min (8 * std::max (size, 1), kMaxBlock / 2);
    heldL = heldR = 0.0f;
    coverPending = false;
    lastActiveSends = 0;
    lastBusLevelDb = 0.0f;
}

void SumEngine::coverBeforePass (int mySlot, int bus, int64_t readPos) noexcept
{
    // Before the first window of a new pass the ring still holds another pass's decisions (or a
    // former owner's data). Readers that look there meet the decision held across the jump.
    float* a = readBuffer.getWritePointer (0);
    float* b = readBuffer.getWritePointer (1);
    const int chunk = readBuffer.getNumSamples();
    std::fill (a, a + chunk, heldL);
    std::fill (b, b + chunk, heldR);
    for (int64_t from = std::max<int64_t> (0, readPos - coverLength); from < readPos;)
    {
        const int count = (int) std::min<int64_t> (readPos - from, chunk);
        audiobridge::publish (mySlot, bus, a, b, count, sampleRate, from);
        from += count;
    }
}

bool SumEngine::ensureCapacity (int hostBlockLength) noexcept
{
    if (detector.getNumSamples() < hostBlockLength || decision.getNumSamples() < hostBlockLength)
    {
        // Only when the host breaks its announced block size: one allocation on this thread.
        const int size = std::min (hostBlockLength, kMaxBlock);
        detector.setSize (2, size, false, false, true);
        decision.setSize (2, size, false, false, true);
        readBuffer.setSize (2, size, false, false, true);
        reductions.setSize (3, size, false, false, true);
    }
    return std::min (detector.getNumSamples(), decision.getNumSamples()) > 0;
}

void SumEngine::process (const juce::AudioBuffer<float>& hostBlock,
                         const SumBlockSettings& s,
                         const BlockContext& context,
                         ZQRSumStatus& status) noexcept
{
    const int hostBlockLength = hostBlock.getNumSamples();
    if (hostBlockLength <= 0 || context.mySlot < 0 || ! ensureCapacity (hostBlockLength))
        return;
    const int n = std::min ({ hostBlockLength, detector.getNumSamples(), decision.getNumSamples(),
                              readBuffer.getNumSamples(), reductions.getNumSamples() });
    const int myBus = s.bus;

    detector.clear();
    if (hostBlockLength != meterBlockLength)
    {
        meterCoefficients = BlockMeterCoefficients::forBlock (hostBlockLength, sampleRate);
        meterBlockLength = hostBlockLength;
    }
    const auto& meter = meterCoefficients;

    if (context.passBegins)
        coverPending = true;
    const int prePass = context.readPos >= 0 ? std::clamp (context.prePass, 0, n) : 0;

    ScanResult scan;
    scanSlots (n, prePass, hostBlockLength, s, context, meter, scan, status);
    monitor.publishScan (scan.tally, myBus, context.mySlot, context.readPos >= 0, meter, status);

    const auto record = makeCompressorParams (s, syncedReleaseMs (s.releaseSync, context.bpm, s.releaseMs));
    for (auto* compressor : { &linked, &left, &right })
        compressor->setParams (record);

    link.setTargetValue (s.stereoLink);

    // Decision loop: each channel's own reduction moved toward the joint one by LR Link.
    DetectorStatistics stats;
    const float* xL = detector.getReadPointer (0);
    const float* xR = detector.getReadPointer (1);
    float* uL = reductions.getWritePointer (0);
    float* uR = reductions.getWritePointer (1);
    float* g = reductions.getWritePointer (2);
    // Samples before the pass are not detected: the compressors pause, and their decision
    // holds, until the first audio of the pass reaches them.
    if (prePass < n)
        runDetectors (xL + prePass, xR + prePass, n - prePass, record.thresholdDb, uL + prePass, uR + prePass,
                      g + prePass, stats);
    if (coverPending && context.readPos >= 0)
    {
        coverBeforePass (context.mySlot, myBus, context.readPos);
        coverPending = false;
    }

    float* dL = decision.getWritePointer (0);
    float* dR = decision.getWritePointer (1);
    // A resting LR Link is one value for the block: the loop from the pass on then vectorises.
    const bool linkResting = ! link.isSmoothing();
    for (int i = 0; i < (linkResting ? std::min (prePass, n) : n); ++i)
    {
        const float k = juce::jlimit (0.0f, 1.0f, link.getNextValue());
        if (i >= prePass)
        {
            heldL = clampReduction (uL[i] + (g[i] - uL[i]) * k);
            heldR = clampReduction (uR[i] + (g[i] - uR[i]) * k);
        }
        dL[i] = s.bypass ? 0.0f : heldL;
        dR[i] = s.bypass ? 0.0f : heldR;
    }
    if (linkResting && prePass < n)
    {
        const float k = juce::jlimit (0.0f, 1.0f, link.getTargetValue());
        for (int i = prePass; i < n; ++i)
        {
            dL[i] = clampReduction (uL[i] + (g[i] - uL[i]) * k);
            dR[i] = clampReduction (uR[i] + (g[i] - uR[i]) * k);
        }
        heldL = dL[n - 1];
        heldR = dR[n - 1];
        if (s.bypass)
        {
            std::fill (dL + prePass, dL + n, 0.0f);
            std::fill (dR + prePass, dR + n, 0.0f);
        }
    }
    SumMonitor::publishDecision (scan.tally, stats.attacking, stats.releasing, stats.overThreshold, stats.collapseMax,
                                 status);

    float P[audiobridge::kNumParams];
    // A window wholly before the pass read no Send: the Bus figures of the last one stand.
    if (prePass < n || context.readPos < 0)
    {
        lastActiveSends = scan.activeSends;
        lastBusLevelDb = scan.levelCount > 0 ? scan.levelSum / (float) scan.levelCount : 0.0f;
    }
    makeSumSlotParams (s, record, lastActiveSends, lastBusLevelDb, link.getTargetValue(), P);
    audiobridge::setSlotParams (context.mySlot, P, audiobridge::kNumParams);
    if (context.readPos >= 0)
        audiobridge::publish (context.mySlot, myBus, dL, dR, n, sampleRate, context.readPos);

    if (context.ownsGlobalSlot)
    {
        float G[audiobridge::kNumParams];
        makeGlobalSlotParams (s.lag, G);
        audiobridge::setSlotParams (audiobridge::kGlobalSlot, G, audiobridge::kNumParams);
    }

    monitor.checkOwnInput (hostBlock, meter, sampleRate, status);
}

void SumEngine::runDetectors (const float* xL, const float* xR, int n, float thresholdDb, float* uL, float* uR,
                              float* g, DetectorStatistics& stats) noexcept
{
    // The three detectors side by side when their settings allow it: the same bits as the
    // one-by-one loop below, in a fraction of its time.
    ZQRBandCompressor::TrioRun trio;
    trio.left = xL;
    trio.right = xR;
    trio.numSamples = n;
    trio.reductionLeft = uL;
    trio.reductionRight = uR;
    trio.reductionLinked = g;
    if (ZQRBandCompressor::processTrio (left, right, linked, trio))
    {
        stats.attacking = trio.linkedDirection == 1;
        stats.releasing = trio.linkedDirection == 2;
        stats.overThreshold = n > 0 && trio.linkedMaxLevelDb > thresholdDb;
        stats.collapseMax = trio.linkedMaxCollapseDb;
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        uL[i] = left.processStereoSample (xL[i], xL[i]);
        uR[i] = right.processStereoSample (xR[i], xR[i]);
        g[i] = linked.processStereoSample (xL[i], xR[i]);

        if (linked.attacking)
        {
            stats.attacking = true;
            stats.releasing = false;
        }
        else if (linked.releasing)
        {
            stats.attacking = false;
            stats.releasing = true;
        }
        stats.overThreshold = stats.overThreshold || linked.levelDb > thresholdDb;
        stats.collapseMax = std::max (stats.collapseMax, linked.collapseDb);
    }
}

void SumEngine::scanSlots (int n, int prePass, int hostBlockLength, const SumBlockSettings& s, const BlockContext& context,
                           const BlockMeterCoefficients& meter, ScanResult& result, ZQRSumStatus& status) noexcept
{
    // One snapshot of every slot's values serves both the scan and the twin search.
    SlotView views[audiobridge::kNumSlots];
    for (int j = 0; j < audiobridge::kNumSlots; ++j)
    {
        views[j].claimed = audiobridge::getSlotInfo (j, nullptr, views[j].p, audiobridge::kNumParams);
        views[j].identity = views[j].claimed ? slotconv::sendIdentityOfSlot (views[j].p[0], views[j].p[15]) : 0;
    }

    for (int j = 0; j < audiobridge::kNumSlots; ++j)
    {
        const float* p = views[j].p;
        const float role = p[0];
        const bool present = views[j].claimed && std::isfinite (role); // a non-finite role counts as empty
        if (! present || ! slotconv::isSendRole (role))
        {
            twinCounter[j] = 0;
            if (present && slotconv::isSumRole (role) && j != context.mySlot)
                result.tally.noteOtherSum (j, slotconv::busFromFloat (p[1]), s.bus);
            continue;
        }

        if (isSuppressedTwin (j, views, hostBlockLength))
            continue;

        const int bus = slotconv::busFromFloat (p[1]);
        result.tally.noteSend (j, bus, s.bus);
        if (bus != s.bus)
            continue;

        if (context.readPos >= 0 && prePass == n)
            continue; // nothing of this pass to read yet: the Send's figures stand
        if (context.readPos >= 0
            && audiobridge::readSlot (j, readBuffer.getWritePointer (0), readBuffer.getWritePointer (1), n - prePass,
                                      context.readPos + prePass))
            readSend (j, p, prePass, n - prePass, s.thresholdDb, meter, result, status);
        else
            missSend (j, meter, status);
    }
}

bool SumEngine::isSuppressedTwin (int j, const SlotView* views, int hostBlockLength) noexcept
{
    const int identity = views[j].identity;
    bool twin = false;
    for (int l = j + 1; identity != 0 && l < audiobridge::kNumSlots && ! twin; ++l)
        twin = views[l].identity == identity;

    if (! twin)
    {
        twinCounter[j] = 0;
        return false;
    }
    // A copied Send (same saved identity) is ignored in the lower slot for 1.5 s of audio.
    twinCounter[j] += hostBlockLength;
    return twinCounter[j] < (int64_t) (1.5 * sampleRate);
}

void SumEngine::readSend (int j, const float* p, int offset, int n, float threshold, const BlockMeterCoefficients& meter,
                          ScanResult& result, ZQRSumStatus& status) noexcept
{
    const float grLeft = clampReduction (p[2]);
    const float grRight = clampReduction (p[4]);
    heldSendGr[j] = grLeft;
    status.slotSendGrDb[j].store (grLeft, std::memory_order_relaxed);

    float weight = 1.0f - p[5];
    if (! std::isfinite (p[5]) || p[5] < 0.0f)
        weight = 1.0f;
    else if (p[5] > 1.0f)
        weight = 0.0f;

    // Bridge audio is untrusted: a non-finite sample counts as silence. The peak of finite
    // magnitudes does not depend on the order, so four lanes give the same peak as one.
    float peak = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
    {
        float* in = readBuffer.getWritePointer (ch);
        float* sum = detector.getWritePointer (ch) + offset;
        int i = 0;
#if defined(__SSE2__)
        // The compiler keeps a float maximum scalar (NaN and signed-zero order), so by hand.
        __m128 peak4 = _mm_setzero_ps();
        const __m128 magnitudeBits = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        for (; i + 4 <= n; i += 4)
        {
            const __m128 v = zqrdsp::finiteOrZero4 (_mm_loadu_ps (in + i));
            _mm_storeu_ps (in + i, v);
            _mm_storeu_ps (sum + i, _mm_add_ps (_mm_loadu_ps (sum + i), _mm_mul_ps (_mm_set1_ps (weight), v)));
            peak4 = _mm_max_ps (peak4, _mm_and_ps (v, magnitudeBits));
        }
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, peak4);
        for (const float l : lanes)
            peak = l > peak ? l : peak;
#endif
        for (; i < n; ++i)
        {
            const float v = std::abs (in[i]) <= std::numeric_limits<float>::max() ? in[i] : 0.0f;
            in[i] = v;
            sum[i] += weight * v;
            const float a = std::abs (v);
            peak = a > peak ? a : peak;
        }
    }
    result.tally.noteSendRead (peak, grLeft, grRight);

    levelEnv[j] = meter.follow (levelEnv[j], peak);
    const float levelDb = envelopeToDb (levelEnv[j]);
    status.slotLevelDb[j].store (levelDb, std::memory_order_relaxed);
    if (levelDb > -60.0f)
    {
        result.levelSum += levelDb;
        ++result.levelCount;
    }

    // Sends that carry the extended fields judge their own activity.
    const bool active = (std::isfinite (p[15]) && p[15] >= 3.0f) ? p[3] > 0.5f : levelDb > threshold;
    if (active)
        ++result.activeSends;
}

void SumEngine::missSend (int j, const BlockMeterCoefficients& meter, ZQRSumStatus& status) noexcept
{
    levelEnv[j] = meter.follow (levelEnv[j], 0.0f);
    status.slotLevelDb[j].store (envelopeToDb (levelEnv[j]), std::memory_order_relaxed);
    heldSendGr[j] = meter.follow (heldSendGr[j], 0.0f);
    status.slotSendGrDb[j].store (heldSendGr[j], std::memory_order_relaxed);
}
} // namespace zqrsum
