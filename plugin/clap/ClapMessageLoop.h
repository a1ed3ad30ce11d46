#pragma once

#include "plugin/clap/ClapHostExtensions.h"
#include "plugin/clap/ClapSharedMessageThread.h"

#include <juce_events/juce_events.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>

namespace zqrclap
{
    // Drives JUCE's message loop from the host's main thread: the host's timer dispatches
    // pending messages, the host's fd support reports JUCE's sockets and the X connection as
    // readable. With neither extension, JUCE's shared message thread runs the loop instead.
    class HostMessageLoop final : private juce::LinuxEventLoopInternal::Listener
    {
    public:
        explicit HostMessageLoop (const HostExtensions& hostExtensions);
        ~HostMessageLoop() override;

        // [main-thread] after the host extensions were queried.
        void start();
        // [main-thread] unregisters everything from the host; safe to call twice.
        void stop();

        bool isHostDriven() const noexcept { return hostDriven; }

        // Host callbacks, [main-thread].
        void onTimer (clap_id timerId);
        void onFd (int fd, clap_posix_fd_flags_t flags);
        void onMainThread();

        static constexpr uint32_t timerPeriodMs = 16;

    private:
        void fdCallbacksChanged() override;
        void syncFds();
        static void dispatchPending();

        const HostExtensions& ext;
        std::thread::id mainThread;
        bool started = false, hostDriven = false, listening = false;
        clap_id timerId = CLAP_INVALID_ID;
        std::set<int> hostFds;
        std::atomic<bool> fdSyncPending { false };
        std::unique_ptr<SharedMessageThreadLease> fallback;
    };
}
