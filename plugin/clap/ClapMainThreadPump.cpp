#include "plugin/clap/ClapMainThreadPump.h"

#include "plugin/clap/ClapMessageLoop.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace zqrclap
{

namespace
{
    constexpr int editorTickMs = 16;
    // Without an editor the fd set is refreshed now and then; readiness wakes the poll anyway.
    constexpr int idleRefreshMs = 250;
}

MainThreadPump& MainThreadPump::instance()
{
    static MainThreadPump pump;
    return pump;
}

MainThreadPump::MainThreadPump() : wakeFd (::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

MainThreadPump::~MainThreadPump()
{
    // Instances join the thread when they go; one still running here means the host exits or
    // unloads the library with instances alive, and the thread must not outlive the code it
    // runs. It may be waiting for a callback the host will never make: wake it there too.
    {
        const std::lock_guard<std::mutex> guard (lock);
        quit = true;
    }
    servedSignal.notify_all();
    wake();
    if (thread.joinable())
        thread.join();
    if (wakeFd >= 0)
        ::close (wakeFd);
}

void MainThreadPump::add (HostMessageLoop& loop)
{
    std::unique_lock<std::mutex> guard (lock);
    loops.push_back (&loop);
    updateThread (guard);
}

void MainThreadPump::remove (HostMessageLoop& loop)
{
    std::unique_lock<std::mutex> guard (lock);
    loops.erase (std::remove (loops.begin(), loops.end(), &loop), loops.end());
    // The callback may have been asked of this instance's host, which will not call back now.
    callbackPending = false;
    servedSignal.notify_all();
    updateThread (guard);
}

bool MainThreadPump::empty() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return loops.empty();
}

bool MainThreadPump::isRunning() const
{
    return thread.joinable();
}

void MainThreadPump::setFdWait (FdWait wait)
{
    const std::lock_guard<std::mutex> guard (lock);
    fdWait = std::move (wait);
}

void MainThreadPump::updateThread (std::unique_lock<std::mutex>& guard)
{
    const auto anyHostDriven = std::any_of (loops.begin(), loops.end(), [] (auto* l) { return l->isHostDriven(); });
    const auto needed = ! loops.empty() && ! anyHostDriven && wakeFd >= 0;

    if (needed == thread.joinable())
        return;

    if (needed)
    {
        quit = false;
        callbackPending = false;
        thread = std::thread ([this] { run(); });
        return;
    }

    quit = true;
    servedSignal.notify_all();
    wake();
    auto stopping = std::move (thread);
    guard.unlock();     // the thread may be waiting for this lock to ask a host for a callback
    stopping.join();
    guard.lock();
}

void MainThreadPump::served()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        callbackPending = false;
    }
    servedSignal.notify_all();
}

void MainThreadPump::editorOpened()
{
    ++openEditors;
    wake();
}

void MainThreadPump::editorClosed()
{
    --openEditors;
}

void MainThreadPump::wake()
{
    if (wakeFd >= 0)
    {
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write (wakeFd, &one, sizeof (one));
    }
}

void MainThreadPump::run()
{
    while (! quit)
    {
        FdWait wait;
        {
            // One request at a time: until the host has run it, JUCE's fds stay readable and
            // polling them again would only spin.
            std::unique_lock<std::mutex> guard (lock);
            servedSignal.wait (guard, [this] { return quit || ! callbackPending; });
            wait = fdWait;
        }
        if (quit)
            break;

        const auto ticking = openEditors > 0;
        const auto timeoutMs = ticking ? editorTickMs : idleRefreshMs;
        const auto ready = wait ? wait (timeoutMs) : waitForFds (timeoutMs);

        if (! quit && (ready || ticking))
            requestCallback();
    }
}

bool MainThreadPump::waitForFds (int timeoutMs)
{
    std::vector<pollfd> fds;
    for (auto fd : juce::LinuxEventLoopInternal::getRegisteredFds())
        fds.push_back ({ fd, POLLIN, 0 });
    fds.push_back ({ wakeFd, POLLIN, 0 });

    if (::poll (fds.data(), (nfds_t) fds.size(), timeoutMs) <= 0)
        return false;

    if (fds.back().revents != 0)
    {
        uint64_t count = 0;
        [[maybe_unused]] const auto got = ::read (wakeFd, &count, sizeof (count));
    }

    // POLLNVAL: a descriptor closed since the list was read; the next round rereads it.
    return std::any_of (fds.begin(), fds.end() - 1, [] (const pollfd& p)
    {
        return (p.revents & (POLLIN | POLLERR | POLLHUP)) != 0;
    });
}

void MainThreadPump::requestCallback()
{
    // Under the lock, so that no instance can be destroyed while its host is being asked.
    const std::lock_guard<std::mutex> guard (lock);
    if (quit || loops.empty())
        return;

    callbackPending = true;
    loops.front()->requestCallback();
}

}
