#pragma once

#include <cstdint>
#include <unistd.h>

// One message per block from the host process to the Sum peer over a pipe, one byte back
// when the peer has processed it. This keeps the two processes in lock-step.
namespace zqrtest::lockstep
{
    struct Message
    {
        int64_t position;
        int32_t command;   // kProcess or kQuit
        int32_t padding;
    };

    constexpr int32_t kProcess = 1;
    constexpr int32_t kQuit = 2;
    constexpr char kReady = 'R';
    constexpr char kDone = 'D';
    constexpr char kFailed = 'F';

    inline bool readAll (int fd, void* data, size_t size)
    {
        auto* p = static_cast<char*> (data);
        while (size > 0)
        {
            const auto n = ::read (fd, p, size);
            if (n <= 0)
                return false;
            p += n;
            size -= (size_t) n;
        }
        return true;
    }

    inline bool writeAll (int fd, const void* data, size_t size)
    {
        auto* p = static_cast<const char*> (data);
        while (size > 0)
        {
            const auto n = ::write (fd, p, size);
            if (n <= 0)
                return false;
            p += n;
            size -= (size_t) n;
        }
        return true;
    }
}
