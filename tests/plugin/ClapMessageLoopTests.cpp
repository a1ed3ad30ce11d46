// JUCE's message loop on hosts that drive it and on hosts that do not, without a clock: the
// pump's fd wait is replaced by one the test steps round by round, and fake hosts log every
// call they receive, so each decision of the pump and the loop is read off an event log.

#include "plugin/clap/ClapMainThreadPump.h"
#include "plugin/clap/ClapMessageLoop.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <unistd.h>

using zqrclap::HostMessageLoop;
using zqrclap::MainThreadPump;

namespace
{
// What the pump and the hosts did, in order, from whichever thread did it.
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
// starts, and the round ends with the answer the test offers (is a JUCE fd readable?).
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

// A host offering timers and/or fds, or neither; it logs "request <name>" for each
// on_main_thread request and keeps the fds registered with it.
struct FakeHost
{
    FakeHost (std::string hostName, EventLog& l, bool withFds) : name (std::move (hostName)), log (l), offersFds (withFds)
    {
        host.clap_version = CLAP_VERSION;
        host.host_data = this;
        host.name = "fake";
        host.vendor = "test";
        host.url = "";
        host.version = "1";
        host.get_extension = [] (const clap_host_t* h, const char* id) -> const void*
        {
            auto* self = static_cast<FakeHost*> (h->host_data);
            return self->offersFds && std::string (id) == CLAP_EXT_POSIX_FD_SUPPORT ? &self->fdSupport : nullptr;
        };
        host.request_restart = [] (const clap_host_t*) {};
        host.request_process = [] (const clap_host_t*) {};
        host.request_callback = [] (const clap_host_t* h)
        {
            auto* self = static_cast<FakeHost*> (h->host_data);
            self->log.add ("request " + self->name);
        };
        fdSupport.register_fd = [] (const clap_host_t* h, int fd, clap_posix_fd_flags_t)
        {
            auto* self = static_cast<FakeHost*> (h->host_data);
            const std::lock_guard<std::mutex> guard (self->fdLock);
            self->fds.insert (fd);
            self->registeredOffMainThread |= std::this_thread::get_id() != self->mainThread;
            return true;
        };
        fdSupport.modify_fd = [] (const clap_host_t*, int, clap_posix_fd_flags_t) { return true; };
        fdSupport.unregister_fd = [] (const clap_host_t* h, int fd)
        {
            auto* self = static_cast<FakeHost*> (h->host_data);
            const std::lock_guard<std::mutex> guard (self->fdLock);
            self->registeredOffMainThread |= std::this_thread::get_id() != self->mainThread;
            return self->fds.erase (fd) > 0;
        };
        extensions.query();
    }

    bool hasFd (int fd)
    {
        const std::lock_guard<std::mutex> guard (fdLock);
        return fds.count (fd) > 0;
    }

    std::string name;
    EventLog& log;
    bool offersFds;
    std::thread::id mainThread = std::this_thread::get_id();
    std::mutex fdLock;
    std::set<int> fds;
    bool registeredOffMainThread = false;
    clap_host_t host {};
    clap_host_posix_fd_support_t fdSupport {};
    zqrclap::HostExtensions extensions { &host };
};

// One plug-in instance's loop on its fake host, started as an instance's init does.
struct Instance
{
    Instance (const std::string& name, EventLog& log, bool withFds) : fake (name, log, withFds), loop (fake.extensions)
    {
        loop.start();
    }

    FakeHost fake;
    HostMessageLoop loop;
};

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

    Instance& create (const std::string& name, bool withFds = false)
    {
        instances.push_back (std::make_unique<Instance> (name, log, withFds));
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
    struct Row { const char* name; bool editorOpen, fdReady; const char* roundEnds; };
    const Row rows[] = {
        { "editor open, nothing readable", true,  false, "request A" },
        { "editor open, fd readable",      true,  true,  "request A" },
        { "no editor, nothing readable",   false, false, "wait 250" },
        { "no editor, fd readable",        false, true,  "request A" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        if (row.editorOpen)
            openEditor();
        auto& a = create ("A");
        ASSERT_TRUE (MainThreadPump::instance().isRunning());

        const std::string tick = row.editorOpen ? "wait 16" : "wait 250";
        ASSERT_EQ (log.next(), tick);
        fdWait.offer (row.fdReady);
        EXPECT_EQ (log.next(), row.roundEnds);

        // Once the host has made the call, the next round starts.
        if (std::string (row.roundEnds) != tick)
        {
            a.loop.onMainThread();
            EXPECT_EQ (log.next(), tick);
        }

        closeEverything();
    }
}

// The callback was asked of a host whose instance then goes: that host will never call back,
// and the pump must serve the surviving undriven instance (and its open editor) instead.
TEST_F (MessageLoopTest, SurvivorIsServedWhenTheAskedInstanceGoes)
{
    openEditor();
    auto& a = create ("A");
    create ("B");

    ASSERT_EQ (log.next(), "wait 16");
    fdWait.offer (false);
    ASSERT_EQ (log.next(), "request A");

    destroy (a);
    EXPECT_EQ (log.next(), "wait 16") << "the pump still waits for the destroyed instance's host";
    fdWait.offer (false);
    EXPECT_EQ (log.next(), "request B");
}

// A host-driven instance stops the pump; when it goes and only undriven ones are left, the
// pump starts again.
TEST_F (MessageLoopTest, PumpRunsOnlyWhileNoInstanceIsHostDriven)
{
    auto& undriven = create ("A");
    EXPECT_TRUE (MainThreadPump::instance().isRunning());
    auto& driven = create ("F", true);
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
    auto& f = create ("F", true);
    log.clear();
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

        if (row.fromMainThread)
        {
            change();
            EXPECT_EQ (f.fake.hasFd (fd), row.registering);
            continue;
        }

        std::thread other (change);
        other.join();
        EXPECT_EQ (log.next(), "request F");
        EXPECT_EQ (f.fake.hasFd (fd), ! row.registering) << "the host was called off its main thread";
        f.loop.onMainThread();
        EXPECT_EQ (f.fake.hasFd (fd), row.registering);
    }
    EXPECT_FALSE (f.fake.registeredOffMainThread);

    ::close (pipeFds[0]);
    ::close (pipeFds[1]);
}
