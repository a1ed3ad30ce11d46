#pragma once

#include <array>
#include <atomic>
#include <memory>

namespace zqrformats
{
// What the LV2 entry keeps beside each instance of JUCE's client. The host must keep seeing
// the client's own handle (its state interface and editor take it), so extra per-instance
// data lives here, found by handle. Added and removed on the host's main thread, looked up
// on audio threads without locks.
template <typename Extra, size_t Capacity = 256>
class Lv2InstanceTable
{
public:
    // False when the table is full; the instance then runs without extras.
    bool add (void* handle, std::unique_ptr<Extra> extra)
    {
        for (auto& e : entries)
        {
            void* expected = nullptr;
            if (e.handle.compare_exchange_strong (expected, reserved))
            {
                e.extra = std::move (extra);
                e.handle.store (handle, std::memory_order_release);
                return true;
            }
        }
        return false;
    }

    Extra* find (void* handle) const noexcept
    {
        for (auto& e : entries)
            if (e.handle.load (std::memory_order_acquire) == handle)
                return e.extra.get();
        return nullptr;
    }

    // The host has stopped processing the instance before it cleans it up.
    void remove (void* handle)
    {
        for (auto& e : entries)
        {
            if (e.handle.load (std::memory_order_acquire) == handle)
            {
                e.handle.store (reserved, std::memory_order_release);
                e.extra.reset();
                e.handle.store (nullptr, std::memory_order_release);
                return;
            }
        }
    }

private:
    struct Entry
    {
        std::atomic<void*> handle { nullptr };
        std::unique_ptr<Extra> extra;
    };

    inline static char reservedMark = 0;
    inline static void* const reserved = &reservedMark;
    std::array<Entry, Capacity> entries;
};
} // namespace zqrformats
