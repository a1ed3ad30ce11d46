// Once-per-block half of the Send's processing: parameters, input copy, the exchange with
// the Bus through the bridge, and the block-end publishing. Audio thread only.
#include "bridge/AudioBridge.h"
#include "bridge/SlotConventions.h"
#include "dsp/FiniteFour.h"
#include "send/SendBlockContext.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace
{
constexpr int kMaxBlock = audiobridge::kRingSize;
constexpr int kLateBlocksAccepted = 8;
constexpr int kLiveBlocks = 32;

float sanitise (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }
} // namespace

void ZQRSendProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    if (buffer.getNumChannels() <= 0 || buffer.getNumSamples() <= 0 || delayLength <= latency)
        return;
    if (mySlot < 0)
    {
        delayWithoutBridge (buffer);
        return;
    }

    ensureScratchCapacity (buffer.getNumSamples());

    BlockContext ctx;
    ctx.hostLength = buffer.getNumSamples();
    ctx.n = juce::jmin (ctx.hostLength, dryScratch.getNumSamples());
    ctx.stereo = buffer.getNumChannels() > 1;
    ctx.rate = (float) currentRate;
    const auto& meter = blockMath.meterFor (ctx.hostLength, ctx.rate);
    ctx.meterAttack = meter.attack;
    ctx.meterRelease = meter.release;

    readBlockParameters (ctx);
    copyInput (buffer, ctx);
    readPosition (ctx);

    coverRingBeforeJump (ctx);
    audiobridge::publish (mySlot, ctx.myBus, trimScratch.getReadPointer (0), trimScratch.getReadPointer (1), ctx.n,
                          currentRate, ctx.pos);
    publishOwnParams (ctx);

    scanBus (ctx);
    if (! ctx.decisionOk && ctx.candidateSlot >= 0)
        readFallbackDecision (ctx);
    settleHeldHead (ctx);

    myIndex.store (ctx.lowerSends + 1, std::memory_order_relaxed);
    const bool live = updateLiveness (ctx);

    float lag = 0.0f;
    if (const float* global = slotRoles.paramsOf (audiobridge::kGlobalSlot))
        if (const float shared = global[1]; std::isfinite (shared) && shared >= 0.0f)
            lag = std::min (shared, 1.0f);
    ramps.lag.setTargetValue (lag);

    const bool haveSettings = ctx.settingsSlot >= 0;
    decisionRead.store (ctx.decisionOk, std::memory_order_relaxed);
    busMask.store (ctx.busMask, std::memory_order_relaxed);
    distributionMode.store (haveSettings ? ctx.record.mode : 0, std::memory_order_relaxed);
    nullActive.store (haveSettings && ! ctx.bypassed && ctx.record.nullTest, std::memory_order_relaxed);
    ctx.engaged = ctx.decisionOk || ctx.decisionHeld || (haveSettings && ctx.playing && live && ctx.hasWanted);

    buildBlockRecord (ctx);

    const auto loop = runSampleLoop (buffer, ctx);
    finishBlock (ctx, loop);
}

void ZQRSendProcessor::delayWithoutBridge (juce::AudioBuffer<float>& buffer)
{
    // Without a slot there is no group to take part in, but the host still compensates the
    // latency this Send reports: delay by exactly that and change nothing else.
    const int n = buffer.getNumSamples();
    float* const left = buffer.getWritePointer (0);
    float* const right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;
    int w = writeIndex;
    int i = w >= latency ? w - latency : w - latency + delayLength;
    for (int k = 0; k < n; ++k)
    {
        const float l = left[k];
        left[k] = delayDryL[(size_t) i];
        delayDryL[(size_t) w] = l;
        if (right != nullptr)
        {
            const float r = right[k];
            right[k] = delayDryR[(size_t) i];
            delayDryR[(size_t) w] = r;
        }
        if (++w == delayLength)
            w = 0;
        if (++i == delayLength)
            i = 0;
    }
    writeIndex = w;
}

void ZQRSendProcessor::ensureScratchCapacity (int numSamples)
{
    // Only a block longer than announced gets here with a larger size: the one allocation
    // the audio thread may make.
    const int wanted = juce::jmin (numSamples, kMaxBlock);
    if (wanted > dryScratch.getNumSamples())
        for (auto* scratch : { &dryScratch, &trimScratch, &decisionScratch })
            scratch->setSize (2, wanted, false, true, false);
}

void ZQRSendProcessor::readBlockParameters (BlockContext& ctx)
{
    const float trimDb = rawValue (inputTrimParam, 0.0f);
    ramps.trim.setTargetValue (blockMath.gainOfTrim (juce::jlimit (-24.0f, 24.0f, trimDb)));

    ctx.myBus = slotconv::busFromFloat (busParam != nullptr ? busParam->load (std::memory_order_relaxed) : 0.0f);
    ctx.bypassed = rawValue (bypassParam, 0.0f) > 0.5f;
    ramps.bypass.setTargetValue (ctx.bypassed ? 0.0f : 1.0f);
    ctx.advanced = rawValue (advancedParam, 0.0f) > 0.5f;
    ctx.sendToSum = currentSendToSumFraction (ctx.advanced);

    ctx.hpfHz = juce::jlimit (20.0f, 2000.0f, rawValue (detHpfParam, 20.0f));
    ctx.lpfHz = juce::jlimit (200.0f, 20000.0f, rawValue (detLpfParam, 20000.0f));

    ramps.link.setTargetValue (juce::jlimit (0.0f, 1.0f, rawValue (stereoLinkParam, 100.0f) / 100.0f));
    ramps.dryWet.setTargetValue (ctx.advanced ? juce::jlimit (0.0f, 1.0f, rawValue (dryWetParam, 100.0f) / 100.0f)
                                                : 1.0f);
    ramps.sendToSum.setTargetValue (ctx.sendToSum);
}

void ZQRSendProcessor::copyInput (const juce::AudioBuffer<float>& buffer, BlockContext& ctx)
{
    const float* inL = buffer.getReadPointer (0);
    const float* inR = buffer.getReadPointer (ctx.stereo ? 1 : 0);
    float* dryL = dryScratch.getWritePointer (0);
    float* dryR = dryScratch.getWritePointer (1);
    float* trimL = trimScratch.getWritePointer (0);
    float* trimR = trimScratch.getWritePointer (1);

    if (! ramps.trim.isSmoothing())
    {
        // A resting trim is one gain for the block.
        const float gain = ramps.trim.getTargetValue();
        int k = 0;
#if defined(__SSE2__)
        // Four at a time: with six streams the compiler leaves this loop scalar.
        for (; k + 4 <= ctx.n; k += 4)
        {
            const __m128 l = zqrdsp::finiteOrZero4 (_mm_loadu_ps (inL + k));
            const __m128 r = zqrdsp::finiteOrZero4 (_mm_loadu_ps (inR + k));
            _mm_storeu_ps (dryL + k, l);
            _mm_storeu_ps (dryR + k, r);
            _mm_storeu_ps (trimL + k, _mm_mul_ps (l, _mm_set1_ps (gain)));
            _mm_storeu_ps (trimR + k, _mm_mul_ps (r, _mm_set1_ps (gain)));
        }
#endif
        for (; k < ctx.n; ++k)
        {
            const float l = std::abs (inL[k]) <= std::numeric_limits<float>::max() ? inL[k] : 0.0f;
            const float r = std::abs (inR[k]) <= std::numeric_limits<float>::max() ? inR[k] : 0.0f;
            dryL[k] = l;
            dryR[k] = r;
            trimL[k] = l * gain;
            trimR[k] = r * gain;
        }
        return;
    }
    for (int k = 0; k < ctx.n; ++k)
    {
        const float l = sanitise (inL[k]);
        const float r = sanitise (inR[k]);
        const float gain = ramps.trim.getNextValue();
        dryL[k] = l;
        dryR[k] = r;
        trimL[k] = l * gain;
        trimR[k] = r * gain;
    }
}

void ZQRSendProcessor::readPosition (BlockContext& ctx)
{
    ctx.pos = -1;
    ctx.playing = false;
    if (auto* head = getPlayHead())
    {
        if (const auto info = head->getPosition())
        {
            if (const auto samples = info->getTimeInSamples())
                ctx.pos = *samples + hostPositionShift;
            ctx.playing = info->getIsPlaying();
        }
    }
    ctx.playing = rolling.isRolling (hostPositions, ctx.pos, ctx.playing, ctx.n);
    if (const auto step = pass.advance (ctx.pos, ctx.playing, ctx.n); step.begins)
        holdAcrossJump = step.jumpedWhilePlaying;

    // Decisions are read only while playing, and only for positions of the current pass: a
    // Sum's ring holds decisions of other passes (or of a former owner) everywhere else.
    ctx.hasWanted = ctx.playing && ctx.pos >= 0 && ctx.pos >= (int64_t) latency;
    if (ctx.hasWanted)
    {
        ctx.wantedStart = ctx.pos - latency;
        ctx.wantedEnd = ctx.wantedStart + ctx.n;
        ctx.heldHead = pass.samplesBefore (ctx.wantedStart, ctx.n);
        ctx.readStart = ctx.wantedStart + ctx.heldHead;
        ctx.readCount = ctx.n - ctx.heldHead;
    }
    // The bridge refuses negative positions, so an unknown or pre-roll position publishes nothing.
    if (ctx.pos < 0)
        ctx.pos = -1;
}

void ZQRSendProcessor::settleHeldHead (BlockContext& ctx)
{
    if (ctx.heldHead == 0)
        return;
    // Across a jump while playing, the audio still leaving the delay line belongs to the pass
    // before: it keeps the decision last applied (when one is in force), never one made for
    // other audio. After a start from a stop nothing is held: the joined share fades in with
    // the first decision of the new pass.
    if (holdAcrossJump && decisionSource >= 0)
    {
        ctx.decisionHeld = ! ctx.decisionOk;
        return;
    }
    if (ctx.decisionOk)
        for (int ch = 0; ch < 2; ++ch)
        {
            float* d = decisionScratch.getWritePointer (ch);
            std::fill (d, d + ctx.heldHead, d[ctx.heldHead]);
        }
    ctx.heldHead = 0;
}

void ZQRSendProcessor::coverRingBeforeJump (const BlockContext& ctx)
{
    // A block that neither continues this instance's last one nor repeats it (a stopped
    // transport publishes one position over and over) lands after a start elsewhere, a locate,
    // a loop wrap or a slot taken over: the ring just before it holds another pass's audio or
    // the former owner's data. It reads as silence from now on, for every Sum of any build.
    if (ctx.pos < 0)
        return;
    if (ctx.pos != publishedEnd && ctx.pos != lastPublishedPos)
    {
        const int64_t cover = std::min<int64_t> (2 * (int64_t) latency, (int64_t) kMaxBlock - ctx.n);
        for (int64_t from = std::max<int64_t> (0, ctx.pos - cover); from < ctx.pos;)
        {
            const int count = (int) std::min<int64_t> (ctx.pos - from, (int64_t) silence.size());
            audiobridge::publish (mySlot, ctx.myBus, silence.data(), silence.data(), count, currentRate, from);
            from += count;
        }
    }
    lastPublishedPos = ctx.pos;
    publishedEnd = ctx.pos + ctx.n;
}

void ZQRSendProcessor::publishOwnParams (const BlockContext& ctx)
{
    // Indices 2..4 still hold the previous block's results here; they are refreshed at block end.
    ownParams[0] = 1.0f;
    ownParams[1] = (float) ctx.myBus;
    ownParams[5] = 1.0f - ctx.sendToSum;
    ownParams[15] = slotconv::encodeSendIdentity (feedIdentity.load (std::memory_order_relaxed));
    audiobridge::setSlotParams (mySlot, ownParams.data(), audiobridge::kNumParams);
}

void ZQRSendProcessor::scanBus (BlockContext& ctx)
{
    const bool rolesChanged = slotRoles.refresh();
    const auto& tally = busTally.update (slotRoles, rolesChanged, ctx.myBus, mySlot);
    ctx.busSends = tally.busSends;
    ctx.lowerSends = tally.lowerSends;
    ctx.busMask = tally.busMask;

    for (int s = 0; s < tally.numSums; ++s)
    {
        const int j = tally.sums[s];
        const float* const shared = slotRoles.paramsOf (j);
        if (ctx.settingsSlot < 0 && slotRoles.of (j).suppliesSettings)
        {
            // Decoded from a copy: the Sum may rewrite its words while they are decoded.
            float p[audiobridge::kNumParams];
            std::copy (shared, shared + audiobridge::kNumParams, p);
            ctx.record = sumSettings.decode (p);
            ctx.settingsSlot = j;
            // A new serial makes the compressors take the record; most blocks repeat the last one.
            if (! sendbridge::sameAppliedSettings (ctx.record, lastDecodedSettings))
                settingsSerial = settingsSerial == INT_MAX ? 1 : settingsSerial + 1;
            ctx.record.serial = settingsSerial;
            lastDecodedSettings = ctx.record;
        }

        if (! ctx.decisionOk && ctx.readCount > 0)
        {
            int64_t end = -1;
            const bool haveEnd = audiobridge::getSlotWriteEnd (j, &end);
            if (audiobridge::readSlot (j, decisionScratch.getWritePointer (0) + ctx.heldHead,
                                       decisionScratch.getWritePointer (1) + ctx.heldHead, ctx.readCount,
                                       ctx.readStart))
            {
                ctx.decisionOk = true;
                ctx.decisionSlot = j;
            }
            else if (haveEnd && end < ctx.wantedEnd && end >= ctx.readCount
                     && ctx.wantedEnd - end <= (int64_t) kLateBlocksAccepted * ctx.n)
            {
                const int64_t gap = ctx.wantedEnd - end;
                if (ctx.candidateSlot < 0 || gap < ctx.candidateGap)
                {
                    ctx.candidateSlot = j;
                    ctx.candidateGap = gap;
                }
            }
        }
    }
}

void ZQRSendProcessor::readFallbackDecision (BlockContext& ctx)
{
    float* a = decisionScratch.getWritePointer (0) + ctx.heldHead;
    float* b = decisionScratch.getWritePointer (1) + ctx.heldHead;
    int64_t end = -1;
    if (! audiobridge::readLatestSlot (ctx.candidateSlot, a, b, ctx.readCount, &end))
        return;

    if (end < ctx.wantedEnd)
    {
        // The newest samples stand in for the wanted ones when at most eight blocks late.
        ctx.decisionOk = ctx.wantedEnd - end <= (int64_t) kLateBlocksAccepted * ctx.n;
        ctx.decisionSlot = ctx.decisionOk ? ctx.candidateSlot : -1;
        return;
    }

    // The Sum caught up meanwhile: prefer the exact window, else keep the newest samples.
    audiobridge::readSlot (ctx.candidateSlot, a, b, ctx.readCount, ctx.readStart);
    ctx.decisionOk = true;
    ctx.decisionSlot = ctx.candidateSlot;
}

bool ZQRSendProcessor::updateLiveness (const BlockContext& ctx)
{
    int64_t end = -1;
    if (ctx.settingsSlot < 0 || ! audiobridge::getSlotWriteEnd (ctx.settingsSlot, &end))
    {
        staleSlot = -1;
        staleWriteEnd = -1;
        staleSamples = 0;
        return false;
    }

    if (! ctx.playing)
    {
        staleSlot = -1;
        staleWriteEnd = -1;
        staleSamples = 0;
    }
    else if (staleSlot == ctx.settingsSlot && staleWriteEnd == end)
    {
        staleSamples = std::min<int64_t> (staleSamples + ctx.n, INT_MAX);
    }
    else
    {
        staleSlot = ctx.settingsSlot;
        staleWriteEnd = end;
        staleSamples = 0;
    }
    return staleSamples <= (int64_t) kLiveBlocks * dryScratch.getNumSamples();
}

void ZQRSendProcessor::buildBlockRecord (BlockContext& ctx)
{
    if (ctx.settingsSlot < 0)
        ctx.record = RemoteSettings {};
    ctx.record.busSends = ctx.busSends;

    ctx.ownLevelDb = delayedLevelEnv > 0.0f ? std::max (20.0f * std::log10 (delayedLevelEnv), -100.0f) : -100.0f;
}

void ZQRSendProcessor::finishBlock (const BlockContext& ctx, const LoopResult& loop)
{
    const float grL = loop.maxGrL;
    const float grR = ctx.stereo ? loop.maxGrR : loop.maxGrL;
    appliedGrLeftDb.store (grL, std::memory_order_relaxed);
    appliedGrRightDb.store (grR, std::memory_order_relaxed);

    const float m = loop.maxDelayed;
    delayedLevelEnv += (m - delayedLevelEnv) * (delayedLevelEnv < m ? ctx.meterAttack : ctx.meterRelease);

    bool over = false;
    if (ctx.engaged)
    {
        const float target = loop.maxLevelDb > -180.0f ? std::pow (10.0f, loop.maxLevelDb / 20.0f) : 0.0f;
        detectorLevelEnv += (target - detectorLevelEnv)
                            * (target > detectorLevelEnv ? ctx.meterAttack : ctx.meterRelease);
        // Compared as gains: no logarithm per block.
        over = loop.lastThresholdDb < -180.0f
                   || detectorLevelEnv > blockMath.gainOfThreshold (loop.lastThresholdDb);
    }
    else
    {
        detectorLevelEnv += (0.0f - detectorLevelEnv) * ctx.meterRelease;
    }
    overThreshold.store (over, std::memory_order_relaxed);

    ownParams[2] = grL;
    ownParams[3] = over ? 1.0f : 0.0f;
    ownParams[4] = grR;
    audiobridge::setSlotParams (mySlot, ownParams.data(), audiobridge::kNumParams);

    if (loop.maxRatio > 0.0f)
        maxEffectiveRatio.store (loop.maxRatio, std::memory_order_relaxed);
    attackingLatch.store (loop.attacking, std::memory_order_relaxed);
    releasingLatch.store (loop.releasing, std::memory_order_relaxed);
}
