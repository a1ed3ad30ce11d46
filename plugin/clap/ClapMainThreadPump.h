#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zqrclap
{
    class HostMessageLoop;

    // JUCE's message thread is always the host's main thread. While every live instance's host
    // offers neither timers nor fd callbacks, nothing would run JUCE's loop there, so this
    // watches JUCE's fds from a thread of its own and asks a host for an on_main_thread call
    // whenever one is readable (and regularly while an editor is open). The thread only
    // polls: it never dispatches a message and never touches the X display, and it is joined
    // as soon as a host-driven instance appears or the last instance goes.
    class MainThreadPump
    {
    public:
        static MainThreadPump& instance();

        // [main-thread] an instance's loop starts or stops.
        void add (HostMessageLoop& loop);
        void remove (HostMessageLoop& loop);
        bool empty() const;

        // [main-thread] after an on_main_thread call ran JUCE's pending messages.
        void served();

        // [main-thread] editors need regular ticks: Xlib may hold events without the fd waking.
        void editorOpened();
        void editorClosed();

        bool isRunning() const;

        // Waits up to timeoutMs for one of JUCE's fds to turn readable. Tests replace the
        // poll with a wait they step round by round, so the pump's decisions need no clock.
        // Set only while no instance is live (the thread is not running).
        using FdWait = std::function<bool (int timeoutMs)>;
        void setFdWait (FdWait wait);

    private:
        MainThreadPump();
        ~MainThreadPump();

        void updateThread (std::unique_lock<std::mutex>& lock);
        void run();
        bool waitForFds (int timeoutMs);
        void requestCallback();
        void wake();

        mutable std::mutex lock;
        std::condition_variable servedSignal;
        std::vector<HostMessageLoop*> loops;      // guarded by lock
        FdWait fdWait;                             // guarded by lock; empty: poll JUCE's fds
        std::thread thread;                        // [main-thread]
        std::atomic<bool> quit { false }, callbackPending { false };
        std::atomic<int> openEditors { 0 };
        int wakeFd = -1;
    };
}
