#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace zqrclap
{
    // A parameter change or gesture the plug-in reports to the host.
    struct ParamOutEvent
    {
        enum class Kind : uint8_t { value, gestureBegin, gestureEnd };

        Kind kind = Kind::value;
        int index = 0;          // parameter index in the processor's flat list
        double plainValue = 0;  // only for Kind::value
    };

    // Fixed-size queue between whichever thread changes a parameter (usually the editor on the
    // main thread) and the one that drains it inside process or flush. Producers are serialised
    // by a spin lock held for a few instructions; the consumer never locks or allocates.
    class ParamOutQueue
    {
    public:
        static constexpr int capacity = 2048;

        // Returns false (the event is lost) when the host has not drained the queue for a while.
        bool push (const ParamOutEvent& event) noexcept
        {
            const juce::SpinLock::ScopedLockType lock (producerLock);
            const auto scope = fifo.write (1);
            if (scope.blockSize1 + scope.blockSize2 != 1)
                return false;

            items[(size_t) (scope.blockSize1 == 1 ? scope.startIndex1 : scope.startIndex2)] = event;
            return true;
        }

        template <typename Fn>
        void drain (Fn&& fn) noexcept
        {
            const auto ready = fifo.getNumReady();
            const auto scope = fifo.read (ready);

            for (int i = 0; i < scope.blockSize1; ++i)
                fn (items[(size_t) (scope.startIndex1 + i)]);
            for (int i = 0; i < scope.blockSize2; ++i)
                fn (items[(size_t) (scope.startIndex2 + i)]);
        }

        bool isEmpty() const noexcept { return fifo.getNumReady() == 0; }

    private:
        juce::AbstractFifo fifo { capacity };
        std::array<ParamOutEvent, (size_t) capacity> items {};
        juce::SpinLock producerLock;
    };
}
