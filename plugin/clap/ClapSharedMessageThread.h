#pragma once

#include <memory>

namespace zqrclap
{
    // Keeps JUCE's process-wide message thread running while any lease exists. Used only when
    // the host offers neither timers nor file-descriptor callbacks to drive the loop itself.
    class SharedMessageThreadLease
    {
    public:
        SharedMessageThreadLease();
        ~SharedMessageThreadLease();

        // True while any lease exists in this plug-in: JUCE's message thread is then not the
        // host's main thread, and main-thread calls must lock the message manager.
        static bool anyActive() noexcept;

    private:
        struct Impl;
        std::unique_ptr<Impl> impl;
    };
}
