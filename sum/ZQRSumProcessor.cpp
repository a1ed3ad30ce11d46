#include "sum/ZQRSumProcessor.h"

#include "bridge/AudioBridge.h"
#include "bridge/HostPositions.h"
#include "prefs/ZQRUpdateCheck.h"
#include "sum/SumBus.h"
#include "sum/SumParameters.h"
#include "sum/SumTimeline.h"

namespace
{
constexpr int kLatencyBeforePrepare = 2048;
}

ZQRSumProcessor::ZQRSumProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "ZQRSum", makeSumLayout())
{
    params.lookUp (apvts);
    bypassParameter = apvts.getParameter (sumparams::kBypass);
    mySlot = audiobridge::claimSlot (audiobridge::kGlobalSlot);
    // The first Sum in the system takes the global slot; later ones never retry.
    ownsGlobalSlot = audiobridge::claimSlotAt (audiobridge::kGlobalSlot);
    autoAssignFreeBus();
    setLatencySamples (kLatencyBeforePrepare);
}

ZQRSumProcessor::~ZQRSumProcessor()
{
    // Before the slots go: a check in flight is aborted and joined.
    zqrupdate::cancelPendingUpdateCheck();
    audiobridge::releaseSlot (mySlot);
    if (ownsGlobalSlot)
        audiobridge::releaseSlot (audiobridge::kGlobalSlot);
}

bool ZQRSumProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    return in == layouts.getMainOutputChannelSet()
           && (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
}

juce::AudioProcessorParameter* ZQRSumProcessor::getBypassParameter() const
{
    return bypassParameter;
}

void ZQRSumProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    if (! updateCheckStarted)
    {
        updateCheckStarted = true;
        zqrupdate::startUpdateCheck();
    }

    const auto settings = zqrsum::readSumSettings (params);
    engine.prepare (newSampleRate, maximumBlockSize, settings.stereoLink);
    readLag = 2 * maximumBlockSize;
    setLatencySamples (4 * maximumBlockSize);
    hostPositions = audiobridge::thisHostsPositions();
    hostPositionShift = audiobridge::hostPositionShift (hostPositions, 4 * maximumBlockSize);
    rolling = {};
    pass = {};
}

void ZQRSumProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    // The track passes through untouched, except that a host's NaN or infinity never leaves
    // this plug-in: it would poison every bus and meter downstream.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (auto* x = buffer.getWritePointer (ch), *end = x + buffer.getNumSamples(); x != end; ++x)
            if (! std::isfinite (*x))
                *x = 0.0f;
    if (buffer.getNumSamples() == 0 || mySlot < 0)
        return;

    auto timeline = zqrsum::readHostTimeline (getPlayHead(), hostPositionShift);
    timeline.playing = rolling.isRolling (hostPositions, timeline.position, timeline.playing, buffer.getNumSamples());
    zqrsum::SumEngine::BlockContext context;
    context.mySlot = mySlot;
    context.ownsGlobalSlot = ownsGlobalSlot;
    context.readPos = zqrsum::sumReadPosition (timeline, readLag);
    context.bpm = timeline.bpm;
    // Every instance of this host jumps with the same transport: the part of the read window
    // before this pass holds other passes' audio, whatever any Send has published there.
    context.passBegins = pass.advance (timeline.position, timeline.playing, buffer.getNumSamples()).begins;
    if (context.readPos >= 0)
        context.prePass = pass.samplesBefore (context.readPos, buffer.getNumSamples());

    // The buffer is only read: the Sum leaves its own track untouched.
    engine.process (buffer, zqrsum::readSumSettings (params), context, *this);
}

void ZQRSumProcessor::autoAssignFreeBus()
{
    const int mask = zqrsum::otherSumBusMask (mySlot);
    if (mask == 0)
        return;
    const int bus = zqrsum::lowestFreeBus (mask);
    if (bus >= 0)
        moveToBus (bus);
}

void ZQRSumProcessor::moveToBus (int bus)
{
    if (auto* parameter = apvts.getParameter (sumparams::kBus))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) juce::jlimit (0, 15, bus)));
        parameter->endChangeGesture();
    }
}
