/*
 * Turns one block's slot scan and host input into the Sum's status words. BusScanTally gathers
 * counts and maxima while the engine scans the slots, and SumMonitor publishes them with relaxed
 * atomic stores. Meters are smoothed once per host block, with attack and release fractions that
 * BlockMeterCoefficients works out from the block length and sample rate. SumMonitor carries three
 * values across blocks, the input meter envelope, the own-input envelope and a sample counter, and
 * reset clears all three.
 */
#include "sum/SumMonitor.h"

#include <cmath>

namespace zqrsum
{
namespace
{
constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr float kOwnInputThresholdDb = -50.0f;
} // namespace

// Each coefficient is 1 − exp(−n/τ), where τ is 5 ms or 400 ms in samples. At 48 kHz with
// 512-sample blocks, attack is 1 − exp(−512/240) ≈ 0.88 and release is 1 − exp(−512/19200) ≈
// 0.026.
BlockMeterCoefficients BlockMeterCoefficients::forBlock (int hostBlockLength, double sampleRate) noexcept
{
    const double n = (double) hostBlockLength;
    return { (float) (1.0 - std::exp (-n / (0.005 * sampleRate))), (float) (1.0 - std::exp (-n / (0.4 * sampleRate))) };
}

float BlockMeterCoefficients::follow (float envelope, float target) const noexcept
{
    // Closes a fraction of the gap: the attack fraction when rising, and the release fraction when
    // falling or level. With envelope 0.2, target 1.0 and attack 0.88, the result is 0.2 +
    // 0.8·0.88 = 0.904.
    return envelope + (target - envelope) * (envelope < target ? attack : release);
}

float envelopeToDb (float envelope) noexcept
{
    // Zero, negative and NaN envelopes fail this test and read −100 dB. So does any envelope below
    // 1e-5, whose dB value would fall under −100.
    if (envelope > 0.0f)
    {
        const float db = 20.0f * std::log10 (envelope);
        if (db > -100.0f)
            return db;
    }
    return -100.0f;
}

void BusScanTally::noteOtherSum (int slot, int bus, int myBus) noexcept
{
    // The bus is used as a bit position, so callers must pass a valid non-negative bus. The mask
    // records every bus that holds another Sum, this Sum's own bus included.
    otherSumMask |= 1 << bus;
    if (bus == myBus)
    {
        ++otherSumsOnMyBus;
        // Only Sums on this Sum's bus count here. highestOtherSumSlot starts at −1 and stays −1
        // when none is found.
        highestOtherSumSlot = std::max (highestOtherSumSlot, slot);
    }
}

void BusScanTally::noteSend (int slot, int bus, int myBus) noexcept
{
    // The bus indexes sendsPerBus with no range check, so it must be below ZQRSumStatus::kBuses.
    // The slot sets a bit in slotMask, but only for Sends on this Sum's bus.
    ++sendsPerBus[bus];
    if (bus == myBus)
    {
        ++sendsOnMyBus;
        slotMask |= 1 << slot;
    }
}

void BusScanTally::noteSendRead (float peak, float grLeft, float grRight) noexcept
{
    largestSendPeak = std::max (largestSendPeak, peak);
    maxSendGrLeft = std::max (maxSendGrLeft, grLeft);
    maxSendGrRight = std::max (maxSendGrRight, grRight);
}

void SumMonitor::reset() noexcept
{
    inputMeterEnvelope = 0.0f;
    ownInputEnvelope = 0.0f;
    ownInputCounter = 0;
}

void SumMonitor::publishScan (const BusScanTally& tally,
                              int myBus,
                              int mySlot,
                              bool timelineValid,
                              const BlockMeterCoefficients& meter,
                              ZQRSumStatus& status) noexcept
{
    status.sendsOnMyBus.store (tally.sendsOnMyBus, kRelaxed);
    status.sendSlotMask.store (tally.slotMask, kRelaxed);
    status.timelineValid.store (timelineValid, kRelaxed);
    for (int bus = 0; bus < ZQRSumStatus::kBuses; ++bus)
        status.sendsPerBus[bus].store (tally.sendsPerBus[bus], kRelaxed);

    // Of several Sums on one Bus the Sends follow the highest slot (they scan downwards).
    status.otherSumOnBus.store (tally.otherSumsOnMyBus > 0, kRelaxed);
    // With no other Sum on the bus, this Sum is in control. Otherwise its slot must be above every
    // other one: slot 5 against others at 2 and 3 is in control, but slot 1 is not.
    status.inControl.store (tally.otherSumsOnMyBus == 0 || mySlot > tally.highestOtherSumSlot, kRelaxed);

    int freeBus = -1;
    // Marks this Sum's bus and every bus that holds another Sum as used, then picks the lowest
    // unused index. If all kBuses are taken, the result is −1.
    const int used = tally.otherSumMask | (1 << myBus);
    for (int bus = 0; bus < ZQRSumStatus::kBuses && freeBus < 0; ++bus)
        if ((used & (1 << bus)) == 0)
            freeBus = bus;
    status.firstFreeBus.store (freeBus, kRelaxed);

    // The meter follows the largest Send peak read this block, which is 0 when nothing was read,
    // so it decays at the release rate once the Sends stop.
    inputMeterEnvelope = meter.follow (inputMeterEnvelope, tally.largestSendPeak);
    status.sumInputLevelDb.store (envelopeToDb (inputMeterEnvelope), kRelaxed);
}

void SumMonitor::publishDecision (const BusScanTally& tally,
                                  bool attacking,
                                  bool releasing,
                                  bool overThreshold,
                                  float collapseDb,
                                  ZQRSumStatus& status) noexcept
{
    status.sendGrDb[0].store (tally.maxSendGrLeft, kRelaxed);
    status.sendGrDb[1].store (tally.maxSendGrRight, kRelaxed);
    status.attacking.store (attacking, kRelaxed);
    status.releasing.store (releasing, kRelaxed);
    status.overThreshold.store (overThreshold, kRelaxed);
    status.collapseDb.store (collapseDb, kRelaxed);
}

void SumMonitor::checkOwnInput (const juce::AudioBuffer<float>& hostBlock,
                                const BlockMeterCoefficients& meter,
                                double sampleRate,
                                ZQRSumStatus& status) noexcept
{
    const int length = hostBlock.getNumSamples();
    float peak = 0.0f;
    // A block flagged as cleared counts as silent without being scanned. Non-finite magnitudes are
    // zeroed so they cannot poison the envelope.
    if (! hostBlock.hasBeenCleared())
        for (int ch = 0; ch < hostBlock.getNumChannels(); ++ch)
            peak = std::max (peak, hostBlock.getMagnitude (ch, 0, length));
    if (! std::isfinite (peak))
        peak = 0.0f;

    ownInputEnvelope = meter.follow (ownInputEnvelope, peak);
    // The counter adds up host samples while the envelope stays above −50 dB, and any block below
    // that resets it. At 48 kHz the flag needs more than 24000 samples, for example 47 blocks of
    // 512, which is 24064.
    if (ownInputEnvelope > 0.0f && envelopeToDb (ownInputEnvelope) > kOwnInputThresholdDb)
        ownInputCounter += length;
    else
        ownInputCounter = 0;

    status.ownInputActive.store (ownInputCounter > (int64_t) (0.5 * sampleRate), kRelaxed);
}
} // namespace zqrsum
