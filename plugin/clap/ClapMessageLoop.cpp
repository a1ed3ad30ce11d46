#include "plugin/clap/ClapMessageLoop.h"

#include "plugin/clap/ClapMainThreadPump.h"

namespace juce
{
    // Defined in juce_events' Linux messaging; runs one round of ready fd callbacks.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace zqrclap
{

HostMessageLoop::HostMessageLoop (const HostExtensions& hostExtensions)
    : ext (hostExtensions), mainThread (std::this_thread::get_id())
{
}

HostMessageLoop::~HostMessageLoop()
{
    stop();
}

void HostMessageLoop::start()
{
    if (started)
        return;

    started = true;
    mainThread = std::this_thread::get_id();
    hostDriven = ext.timers != nullptr || ext.fds != nullptr;

    // The first live instance makes its host's main thread JUCE's message thread; later ones
    // come from the same thread (hosts create and destroy instances on their main thread).
    auto& pump = MainThreadPump::instance();
    if (pump.empty())
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    if (ext.timers != nullptr)
    {
        clap_id id = CLAP_INVALID_ID;
        if (ext.timers->register_timer (ext.host, timerPeriodMs, &id))
            timerId = id;
    }

    if (ext.fds != nullptr)
    {
        juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
        listening = true;
        syncFds();
    }

    pump.add (*this);
}

void HostMessageLoop::stop()
{
    if (! started)
        return;

    started = false;
    MainThreadPump::instance().remove (*this);

    if (listening)
    {
        juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);
        listening = false;
    }

    if (ext.fds != nullptr)
        for (auto fd : hostFds)
            ext.fds->unregister_fd (ext.host, fd);
    hostFds.clear();

    if (ext.timers != nullptr && timerId != CLAP_INVALID_ID)
        ext.timers->unregister_timer (ext.host, timerId);
    timerId = CLAP_INVALID_ID;

    hostDriven = false;
}

void HostMessageLoop::dispatchPending()
{
    // Only JUCE's message thread may run the loop.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    // Bounded, so that a message that keeps re-posting itself cannot stall the host.
    for (int i = 0; i < 256 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

void HostMessageLoop::onTimer (clap_id id)
{
    if (! started || id != timerId)
        return;

    if (fdSyncPending.exchange (false))
        syncFds();

    // Xlib can hold events in its own queue without the socket turning readable, so the
    // timer also runs every registered callback that is ready.
    dispatchPending();
}

void HostMessageLoop::onFd (int fd, clap_posix_fd_flags_t)
{
    if (! started || hostFds.count (fd) == 0 || ! juce::MessageManager::existsAndIsCurrentThread())
        return;

    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
}

void HostMessageLoop::onMainThread()
{
    if (! started)
        return;

    if (fdSyncPending.exchange (false))
        syncFds();

    // Whoever asked for this call (the pump, or the plug-in itself), pending messages may as
    // well run now: for a host without timers or fds this is the only place they run.
    dispatchPending();
    MainThreadPump::instance().served();
}

void HostMessageLoop::fdCallbacksChanged()
{
    // JUCE may (un)register fds from any thread; the host's fd calls are main-thread only.
    if (std::this_thread::get_id() == mainThread)
    {
        syncFds();
        return;
    }

    fdSyncPending = true;
    ext.requestCallback();
}

void HostMessageLoop::syncFds()
{
    if (! started || ext.fds == nullptr)
        return;

    const auto current = juce::LinuxEventLoopInternal::getRegisteredFds();
    const std::set<int> wanted (current.begin(), current.end());

    for (auto it = hostFds.begin(); it != hostFds.end();)
    {
        if (wanted.count (*it) == 0)
        {
            ext.fds->unregister_fd (ext.host, *it);
            it = hostFds.erase (it);
        }
        else
        {
            ++it;
        }
    }

    for (auto fd : wanted)
        if (hostFds.count (fd) == 0 && ext.fds->register_fd (ext.host, fd, CLAP_POSIX_FD_READ | CLAP_POSIX_FD_ERROR))
            hostFds.insert (fd);
}

}
