/*
 * Sets up the Send's engine: cached parameter pointers, a random feed identity written into the
 * state, a bridge slot held from construction until destruction, and, in prepareToPlay, every
 * delay line, ring, scratch buffer, compressor and ramp sized from the block size and sample rate.
 * prepareToPlay also resets the settings, decision and liveness bookkeeping, so nothing buffered
 * before a prepare carries over.
 */
#include "send/ZQRSendProcessor.h"

#include "bridge/AudioBridge.h"
#include "bridge/HostPositions.h"
#include "send/SendParameters.h"

#include <cmath>

namespace
{
// Latency reported until prepareToPlay replaces it with four blocks.
constexpr int kLatencyBeforePrepare = 2048;
// Rate used when the host passes a non-positive one.
constexpr double kFallbackRate = 48000.0;
} // namespace

ZQRSendProcessor::ZQRSendProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "ZQRSend", makeSendLayout())
{
    using namespace sendparams;
    inputTrimParam = parameters.getRawParameterValue (kInputTrim);
    detHpfParam = parameters.getRawParameterValue (kDetHpf);
    detLpfParam = parameters.getRawParameterValue (kDetLpf);
    stereoLinkParam = parameters.getRawParameterValue (kStereoLink);
    dryWetParam = parameters.getRawParameterValue (kDryWet);
    sendToSumParam = parameters.getRawParameterValue (kSendToSum);
    busParam = parameters.getRawParameterValue (kBus);
    bypassParam = parameters.getRawParameterValue (kBypass);
    advancedParam = parameters.getRawParameterValue (kAdvanced);
    bypassParameter = parameters.getParameter (kBypass);

    // A random id in 1..65535, so never 0; it is also stored in the state tree.
    feedIdentity = juce::Random::getSystemRandom().nextInt (65535) + 1;
    parameters.state.setProperty ("feedIdentity", feedIdentity.load(), nullptr);

    // Claimed for the instance's lifetime and released in the destructor.
    mySlot = audiobridge::claimSlot (15);
    setLatencySamples (kLatencyBeforePrepare);
}

ZQRSendProcessor::~ZQRSendProcessor()
{
    audiobridge::releaseSlot (mySlot);
}

juce::AudioProcessorParameter* ZQRSendProcessor::getBypassParameter() const
{
    return bypassParameter;
}

void ZQRSendProcessor::updateTrackProperties (const TrackProperties& properties)
{
    trackName.update (mySlot, properties.name, properties.colour);
}

// Falls back when the pointer is null or the value is NaN or infinite.
float ZQRSendProcessor::rawValue (const std::atomic<float>* p, float fallback) const noexcept
{
    if (p == nullptr)
        return fallback;
    const float v = p->load (std::memory_order_relaxed);
    return std::isfinite (v) ? v : fallback;
}

float ZQRSendProcessor::currentSendToSumFraction (bool advanced) const noexcept
{
    if (sendToSumParam == nullptr || ! std::isfinite (sendToSumParam->load (std::memory_order_relaxed)))
        return 1.0f;
    const float v = sendToSumParam->load (std::memory_order_relaxed);
    const float lo = advanced ? 0.0f : 0.5f;
    if (v < 100.0f * lo)
        return lo;
    if (v > 100.0f)
        return 1.0f;
    return v / 100.0f;
}

void ZQRSendProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // With block size b, latency is 4b and the delay lines hold one block plus 8 samples more; for
    // b = 512 that is latency 2048 and length 2568.
    const int b = juce::jmax (1, samplesPerBlock);
    preparedBlockSize = b;
    latency = 4 * b;
    delayLength = 5 * b + 8;

    for (auto* line : { &delayTrimL, &delayTrimR, &delayDryL, &delayDryR })
        line->assign ((size_t) delayLength, 0.0f);

    // The last record is the default one every sample refers to until its own block arrives.
    blockRecords.assign ((size_t) delayLength + 1, RemoteSettings {});
    // Every sample starts pointing at the extra default record at index delayLength.
    settingsRing.assign ((size_t) delayLength, (int32_t) delayLength);
    nextRecordIndex = 0;
    writeIndex = 0;

    settingsSerial = 0;
    lastDecodedSettings = RemoteSettings {};
    appliedSerial = 0;
    heldDecisionL = heldDecisionR = heldWeight = 0.0f;
    decisionSource = -1;
    staleSlot = -1;
    staleWriteEnd = -1;
    staleSamples = 0;

    setLatencySamples (latency);
    hostPositions = audiobridge::thisHostsPositions();
    hostPositionShift = audiobridge::hostPositionShift (hostPositions, latency);
    rolling = {};
    pass = {};
    holdAcrossJump = false;
    lastPublishedPos = publishedEnd = -1;

    currentRate = sampleRate > 0.0 ? sampleRate : kFallbackRate;
    // ceil(0.2 s × rate) + 1, so 9601 at 48 kHz, the same as the fallback; each ring adds
    // kRunLength so a run is written before it is read back.
    lagLength = sampleRate > 0.0 ? juce::jmax ((int) std::ceil (0.2 * sampleRate), 1) + 1 : 9601;
    lagRingL.assign ((size_t) (lagLength + kRunLength), 0.0f);
    lagRingR.assign ((size_t) (lagLength + kRunLength), 0.0f);
    lagWriteIndex = 0;

    for (auto* scratch : { &dryScratch, &trimScratch, &decisionScratch })
    {
        scratch->setSize (2, b);
        scratch->clear();
    }

    for (auto* comp : { &compLeft, &compRight, &compLinked })
        comp->prepare (currentRate);

    // Ramps last 10 ms in whole samples, 480 at 48 kHz.
    const int rampSteps = (int) std::floor (0.01 * currentRate);
    for (auto* s : { &ramps.trim, &ramps.link, &ramps.dryWet, &ramps.sendToSum, &ramps.makeup, &ramps.mix,
                     &ramps.cohesion, &ramps.bypass, &ramps.nullFade, &ramps.engagedFade, &ramps.decisionFade, &ramps.lag,
                     &ramps.decisionSwitch })
        s->reset (rampSteps);

    float trimGain = 1.0f;
    if (inputTrimParam != nullptr && std::isfinite (inputTrimParam->load()))
    {
        const float trimDb = inputTrimParam->load();
        // Trim is limited to -24..+24 dB, with -100 dB or below meaning silence; +6 dB gives a
        // gain of about 2.0.
        trimGain = trimDb <= -100.0f ? 0.0f : std::pow (10.0f, juce::jlimit (-24.0f, 24.0f, trimDb) / 20.0f);
    }
    const bool advanced = rawValue (advancedParam, 0.0f) > 0.5f;
    // Ramps start at their targets so playback does not glide in from stale values; makeup and
    // cohesion keep their previous targets.
    ramps.trim.setCurrentAndTargetValue (trimGain);
    ramps.link.setCurrentAndTargetValue (juce::jlimit (0.0f, 1.0f, rawValue (stereoLinkParam, 100.0f) / 100.0f));
    ramps.dryWet.setCurrentAndTargetValue (advanced ? juce::jlimit (0.0f, 1.0f, rawValue (dryWetParam, 100.0f) / 100.0f)
                                                      : 1.0f);
    ramps.sendToSum.setCurrentAndTargetValue (currentSendToSumFraction (advanced));
    ramps.mix.setCurrentAndTargetValue (1.0f);
    // A wet gain: 0 while bypassed, 1 while active.
    ramps.bypass.setCurrentAndTargetValue (rawValue (bypassParam, 0.0f) > 0.5f ? 0.0f : 1.0f);
    ramps.makeup.setCurrentAndTargetValue (ramps.makeup.getTargetValue());
    ramps.cohesion.setCurrentAndTargetValue (ramps.cohesion.getTargetValue());
    for (auto* s : { &ramps.nullFade, &ramps.engagedFade, &ramps.decisionFade, &ramps.lag, &ramps.decisionSwitch })
        s->setCurrentAndTargetValue (0.0f);

    delayedLevelEnv = 0.0f;
    detectorLevelEnv = 0.0f;
    overThreshold = false;
}

bool ZQRSendProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    // Only matching mono-to-mono or stereo-to-stereo layouts.
    return in == out && (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
}
