// JUCE's message loop on hosts that drive it and on hosts that do not, without a clock: the
// pump's fd wait is replaced by one the test steps round by round and logs, so each decision
// of the pump is read off the log and the hosts' request counts.

#include "plugin/clap/ClapMainThreadPump.h"
#include "plugin/clap/ClapMessageLoop.h"
#include "tools/clap-host/Host.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

using zqrclap::HostMessageLoop;
using zqrclap::MainThreadPump;

namespace
{
// The rounds the pump started, in order.
class EventLog
{
public:
    void add (std::string event)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            events.push_back (std::move (event));
        }
        changed.notify_all();
    }

    // The next event; "<none>" when nothing happens for a long while (a stalled pump).
    std::string next()
    {
        std::unique_lock<std::mutex> guard (lock);
        if (! changed.wait_for (guard, std::chrono::seconds (5), [this] { return ! events.empty(); }))
            return "<none>";
        auto e = events.front();
        events.pop_front();
        return e;
    }

    void clear()
    {
        const std::lock_guard<std::mutex> guard (lock);
        events.clear();
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::string> events;
};

// The pump's fd wait, one round per offered answer: "wait <timeout>" is logged when a round
// starts, and the round ends with the answer the test offers (is a JUCE fd readable?). A pump
// that stops joins its thread, so close() first wherever the pump may stop.
class SteppedFdWait
{
public:
    explicit SteppedFdWait (EventLog& l) : log (l) {}

    bool wait (int timeoutMs)
    {
        log.add ("wait " + std::to_string (timeoutMs));
        std::unique_lock<std::mutex> guard (lock);
        offered.wait (guard, [this] { return open == false || ! answers.empty(); });
        if (answers.empty())
            return false;
        const auto ready = answers.front();
        answers.pop_front();
        return ready;
    }

    void offer (bool fdReady)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            answers.push_back (fdReady);
        }
        offered.notify_all();
    }

    // Until reopened every round ends at once, so that a stopping pump never waits for the test.
    void close()
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            open = false;
            answers.clear();
        }
        offered.notify_all();
    }

    void reopen()
    {
        const std::lock_guard<std::mutex> guard (lock);
        open = true;
    }

private:
    EventLog& log;
    std::mutex lock;
    std::condition_variable offered;
    std::deque<bool> answers;
    bool open = true;
};

// One plug-in instance's loop on a host that offers fds or nothing, started as an instance's
// init does; the host counts the on_main_thread calls it is asked for and keeps its fds.
struct Instance
{
    explicit Instance (bool withFds) : host (optionsFor (withFds)), extensions (host.host())
    {
        extensions.query();
        loop.start();
    }

    static claphost::HostOptions optionsFor (bool withFds)
    {
        claphost::HostOptions options;
        options.timers = false;
        options.fds = withFds;
        return options;
    }

    int requests() const { return host.callbackRequests.load(); }
    bool hasFd (int fd) const { return host.fds.count (fd) != 0; }

    claphost::Host host;
    zqrclap::HostExtensions extensions;
    HostMessageLoop loop { extensions };
};

// Waits (bounded, so a stalled pump fails instead of hanging) until the condition holds.
template <typename Condition>
bool eventually (Condition condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// The first instance made this thread JUCE's message thread; nothing else ends JUCE here.
struct JuceShutdown : ::testing::Environment
{
    void TearDown() override { juce::MessageManager::deleteInstance(); }
};
const auto* const juceShutdown = ::testing::AddGlobalTestEnvironment (new JuceShutdown);

class MessageLoopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto& pump = MainThreadPump::instance();
        ASSERT_TRUE (pump.empty());
        pump.setFdWait ([this] (int timeoutMs) { return fdWait.wait (timeoutMs); });
    }

    void TearDown() override
    {
        closeEverything();
        MainThreadPump::instance().setFdWait ({});
    }

    // Every instance and editor gone; the log and the stepped wait start afresh.
    void closeEverything()
    {
        fdWait.close();
        instances.clear();
        for (; editorsOpen > 0; --editorsOpen)
            MainThreadPump::instance().editorClosed();
        EXPECT_FALSE (MainThreadPump::instance().isRunning()) << "the pump outlived every instance";
        log.clear();
        fdWait.reopen();
    }

    Instance& create (bool withFds = false)
    {
        instances.push_back (std::make_unique<Instance> (withFds));
        return *instances.back();
    }

    void destroy (Instance& instance)
    {
        for (auto it = instances.begin(); it != instances.end(); ++it)
            if (it->get() == &instance)
                return (void) instances.erase (it);
    }

    void openEditor()
    {
        MainThreadPump::instance().editorOpened();
        ++editorsOpen;
    }

    EventLog log;
    SteppedFdWait fdWait { log };
    std::vector<std::unique_ptr<Instance>> instances;
    int editorsOpen = 0;
};
} // namespace

// An undriven instance gets an on_main_thread call when a JUCE fd turns readable and, while an
// editor is open, on every tick even when none does (Xlib may hold events in its own queue).
TEST_F (MessageLoopTest, PumpAsksForACallbackWhenAnFdIsReadyOrAnEditorIsOpen)
{
    struct Row { const char* name; bool editorOpen, fdReady, requested; };
    const Row rows[] = {
        { "editor open, nothing readable", true,  false, true },
        { "editor open, fd readable",      true,  true,  true },
        { "no editor, nothing readable",   false, false, false },
        { "no editor, fd readable",        false, true,  true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        if (row.editorOpen)
            openEditor();
        auto& a = create();
        ASSERT_TRUE (MainThreadPump::instance().isRunning());

        const std::string tick = row.editorOpen ? "wait 16" : "wait 250";
        ASSERT_EQ (log.next(), tick);
        fdWait.offer (row.fdReady);

        // A requested call holds the pump until the host has made it; then the next round starts.
        if (row.requested)
        {
            EXPECT_TRUE (eventually ([&] { return a.requests() == 1; })) << "no callback asked for";
            a.loop.onMainThread();
        }
        EXPECT_EQ (log.next(), tick);
        EXPECT_EQ (a.requests(), row.requested ? 1 : 0);

        closeEverything();
    }
}

// The callback was asked of a host whose instance then goes: that host will never call back,
// and the pump must serve the surviving undriven instance (and its open editor) instead.
TEST_F (MessageLoopTest, SurvivorIsServedWhenTheAskedInstanceGoes)
{
    openEditor();
    auto& a = create();
    auto& b = create();

    ASSERT_EQ (log.next(), "wait 16");
    fdWait.offer (false);
    ASSERT_TRUE (eventually ([&] { return a.requests() == 1; }));

    destroy (a);
    EXPECT_EQ (log.next(), "wait 16") << "the pump still waits for the destroyed instance's host";
    fdWait.offer (false);
    EXPECT_TRUE (eventually ([&] { return b.requests() == 1; })) << "the survivor is never served";
}

// A host-driven instance stops the pump; when it goes and only undriven ones are left, the
// pump starts again.
TEST_F (MessageLoopTest, PumpRunsOnlyWhileNoInstanceIsHostDriven)
{
    fdWait.close();
    auto& undriven = create();
    EXPECT_TRUE (MainThreadPump::instance().isRunning());
    auto& driven = create (true);
    EXPECT_FALSE (MainThreadPump::instance().isRunning());
    destroy (driven);
    EXPECT_TRUE (MainThreadPump::instance().isRunning());
    destroy (undriven);
    EXPECT_FALSE (MainThreadPump::instance().isRunning());
}

// JUCE may add or remove an fd from any thread, but a host's fd calls are main-thread only:
// from the main thread the host hears at once; from another thread the instance asks for an
// on_main_thread call and brings the host up to date there.
TEST_F (MessageLoopTest, FdChangesReachAnFdsOnlyHostOnItsMainThread)
{
    auto& f = create (true);
    int pipeFds[2];
    ASSERT_EQ (::pipe (pipeFds), 0);
    const int fd = pipeFds[0];

    struct Row { const char* name; bool fromMainThread, registering; };
    const Row rows[] = {
        { "registered from another thread",   false, true },
        { "unregistered from another thread", false, false },
        { "registered from the main thread",  true,  true },
        { "unregistered from the main thread", true, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto change = [&]
        {
            if (row.registering)
                juce::LinuxEventLoop::registerFdCallback (fd, [] (int) {});
            else
                juce::LinuxEventLoop::unregisterFdCallback (fd);
        };

        const auto requestsBefore = f.requests();
        if (row.fromMainThread)
        {
            change();
            EXPECT_EQ (f.hasFd (fd), row.registering);
            EXPECT_EQ (f.requests(), requestsBefore);
            continue;
        }

        std::thread other (change);
        other.join();
        EXPECT_EQ (f.requests(), requestsBefore + 1) << "no on_main_thread call asked for";
        EXPECT_EQ (f.hasFd (fd), ! row.registering) << "the host was called off its main thread";
        f.loop.onMainThread();
        EXPECT_EQ (f.hasFd (fd), row.registering);
    }

    ::close (pipeFds[0]);
    ::close (pipeFds[1]);
}
