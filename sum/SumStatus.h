#pragma once

#include <atomic>
#include <cstdint>

// What the Sum's audio thread tells its editor. Every value is one aligned word, written
// once per processed block by the audio thread and read by the editor's timers without a
// lock; a reader sees either the old or the new word, and values of one block are not read
// as a unit. The editor never writes here.
struct ZQRSumStatus
{
    static constexpr int kSlots = 16;
    static constexpr int kBuses = 16;

    ZQRSumStatus() noexcept
    {
        for (int i = 0; i < kSlots; ++i)
        {
            slotLevelDb[i].store (-100.0f, std::memory_order_relaxed);
            slotSendGrDb[i].store (0.0f, std::memory_order_relaxed);
        }
        for (auto& count : sendsPerBus)
            count.store (0, std::memory_order_relaxed);
    }

    // Deepest reduction any Send on the Bus reported in the block, dB (left, right).
    std::atomic<float> sendGrDb[2] { 0.0f, 0.0f };
    // Phase of the joint compressor in the block, latched sample by sample.
    std::atomic<bool> attacking { false };
    std::atomic<bool> releasing { false };
    // The joint detector level exceeded the threshold at some sample of the block.
    std::atomic<bool> overThreshold { false };
    // Largest transient (collapse) reduction of the block, dB.
    std::atomic<float> collapseDb { 0.0f };

    // Sends on this Sum's Bus, and bit j set when slot j holds one of them.
    std::atomic<int> sendsOnMyBus { 0 };
    std::atomic<int> sendSlotMask { 0 };
    // Per slot: the Send's level (dB, −100 = silent or absent) and its reported reduction (held).
    std::atomic<float> slotLevelDb[kSlots];
    std::atomic<float> slotSendGrDb[kSlots];
    // Sends publishing on each Bus.
    std::atomic<int> sendsPerBus[kBuses];
    // Level of the loudest Send on the Bus, dB (−100 floor).
    std::atomic<float> sumInputLevelDb { -100.0f };

    // The host is playing with a sample position, so Sends are read and decisions published.
    std::atomic<bool> timelineValid { false };
    // Another Sum shares this Bus; this Sum is the one the Sends follow (highest slot).
    std::atomic<bool> otherSumOnBus { false };
    std::atomic<bool> inControl { true };
    // Lowest Bus no Sum uses (this one included), −1 when every Bus is taken.
    std::atomic<int> firstFreeBus { -1 };
    // The Sum's own track carries audio (it should sit on a blank track).
    std::atomic<bool> ownInputActive { false };

    static_assert (std::atomic<float>::is_always_lock_free && std::atomic<int>::is_always_lock_free
                       && std::atomic<bool>::is_always_lock_free,
                   "status words must be lock-free");
};
