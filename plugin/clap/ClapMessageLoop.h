#pragma once

#include "plugin/clap/ClapHostExtensions.h"

#include <juce_events/juce_events.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <atomic>
#include <set>
#include <thread>

namespace zqrclap
{
    // Drives JUCE's message loop from the host's main thread, which is always JUCE's message
    // thread: the host's timer dispatches pending messages, the host's fd support reports
    // JUCE's sockets and the X connection as readable. An instance whose host offers neither
    // is served by on_main_thread calls that the process-wide pump asks for.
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
        // Any thread: asks this instance's host for an on_main_thread call.
        void requestCallback() const { ext.requestCallback(); }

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
    };
}
