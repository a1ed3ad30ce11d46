// How real hosts create and destroy instances: scan instances on hosts that offer nothing,
// real instances with timers and/or fds, both plug-ins in one process, every order. After
// each sequence every surviving instance's editor must still repaint when a parameter moves
// (JUCE's messages, timers and repaints all run), nothing may block, and once everything is
// gone nothing of ours may be left running. Runs under Xvfb.

#include "tests/plugin/GroupScenario.h"
#include "tests/plugin/Watchdog.h"
#include "tests/plugin/host/X11TestWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <dirent.h>
#include <map>
#include <memory>
#include <thread>

using namespace zqrtest;

namespace
{
// Plug picks which of the two libraries and plug-in ids a step uses; pathOf and idOf map it to the
// path and the id.
enum class Plug { Send, Sum };
// Offer names which host extensions a created instance's TestHost provides; optionsFor turns it
// into the timers and fds flags.
enum class Offer { Nothing, Timers, Fds, Both };

// Both sets both flags, Nothing sets neither, Timers and Fds set one each; any other HostOptions
// field keeps its default.
HostOptions optionsFor (Offer o)
{
    HostOptions options;
    options.timers = o == Offer::Timers || o == Offer::Both;
    options.fds = o == Offer::Fds || o == Offer::Both;
    return options;
}

// One host action that HostPatternTest::apply carries out; slot is the key into the alive map that
// later steps refer to.
struct Step
{
    enum Op { Create, Activate, Destroy, Reload } op;
    // Reload uses -1 because it touches no instance; describe prints it as "#-1".
    int slot;
    // plug and offer only matter for Create (and plug for Reload); Activate and Destroy leave the
    // defaults.
    Plug plug = Plug::Send;
    Offer offer = Offer::Nothing;
};

Step create (int slot, Plug plug, Offer offer) { return { Step::Create, slot, plug, offer }; }
Step activate (int slot)                       { return { Step::Activate, slot }; }
Step destroy (int slot)                        { return { Step::Destroy, slot }; }
Step reload (Plug plug)                        { return { Step::Reload, -1, plug }; }

// A host's way of opening a plug-in: a throw-away instance on a host that offers nothing,
// then the instance that stays, on a host with timers and fds, processing.
std::vector<Step> scanThenLoad (int slot, Plug plug)
{
    // The scan instance's slot is offset by 100 so it never collides with the kept slot:
    // scanThenLoad (2, Plug::Sum) creates and destroys slot 102, then creates and activates slot
    // 2.
    return { create (100 + slot, plug, Offer::Nothing), destroy (100 + slot),
             create (slot, plug, Offer::Both), activate (slot) };
}

// Concatenates the parts in the given order, so a pattern runs each scanThenLoad sequence in full
// before the next one.
std::vector<Step> join (std::initializer_list<std::vector<Step>> parts)
{
    std::vector<Step> all;
    for (auto& p : parts)
        all.insert (all.end(), p.begin(), p.end());
    return all;
}

struct Pattern
{
    const char* name;
    std::vector<Step> steps;
};

// Each pattern only activates or destroys slots it created earlier, and apply looks them up with
// map::at. Whatever is still alive at the end gets the editor check.
const Pattern kPatterns[] = {
    { "ScanThenLoadThreeSends",
      join ({ scanThenLoad (0, Plug::Send), scanThenLoad (1, Plug::Send), scanThenLoad (2, Plug::Send) }) },
    { "ScanThenLoadThreeSums",
      join ({ scanThenLoad (0, Plug::Sum), scanThenLoad (1, Plug::Sum), scanThenLoad (2, Plug::Sum) }) },
    { "SessionOfThreeSendsAndASum",
      join ({ scanThenLoad (0, Plug::Send), scanThenLoad (1, Plug::Send), scanThenLoad (2, Plug::Send),
              scanThenLoad (3, Plug::Sum), scanThenLoad (4, Plug::Send) }) },
    { "FirstCreatedIsLastDestroyed",
      { create (0, Plug::Send, Offer::Both), create (1, Plug::Send, Offer::Timers), create (2, Plug::Send, Offer::Fds),
        create (3, Plug::Send, Offer::Nothing), destroy (3), destroy (2), destroy (1), create (4, Plug::Sum, Offer::Nothing) } },
    { "FirstCreatedIsFirstDestroyed",
      { create (0, Plug::Sum, Offer::Nothing), create (1, Plug::Sum, Offer::Both), create (2, Plug::Send, Offer::Both),
        destroy (0), activate (1), activate (2) } },
    { "UndrivenDestroyedWhileDrivenLive",
      { create (0, Plug::Send, Offer::Timers), activate (0), create (1, Plug::Send, Offer::Nothing), destroy (1),
        create (2, Plug::Send, Offer::Nothing), destroy (2), create (3, Plug::Send, Offer::Nothing), destroy (3) } },
    { "DrivenDestroyedUndrivenLeft",
      { create (0, Plug::Send, Offer::Both), create (1, Plug::Send, Offer::Nothing), create (2, Plug::Sum, Offer::Nothing),
        destroy (0) } },
    { "OnlyHostsThatOfferNothing",
      { create (0, Plug::Sum, Offer::Nothing), create (1, Plug::Send, Offer::Nothing), activate (0), activate (1) } },
    { "FdsOnlyAndTimersOnly",
      { create (0, Plug::Send, Offer::Fds), create (1, Plug::Sum, Offer::Timers), destroy (0),
        create (2, Plug::Send, Offer::Fds) } },
    { "AllGoneThenNewOnes",
      { create (0, Plug::Send, Offer::Both), create (1, Plug::Send, Offer::Nothing), destroy (0), destroy (1),
        create (2, Plug::Send, Offer::Nothing), destroy (2), create (3, Plug::Send, Offer::Timers),
        create (4, Plug::Send, Offer::Nothing) } },
    { "LibrariesUnloadedAndLoadedAgain",
      { create (0, Plug::Send, Offer::Both), create (1, Plug::Sum, Offer::Nothing), destroy (0), destroy (1),
        reload (Plug::Send), reload (Plug::Sum), create (2, Plug::Send, Offer::Nothing), destroy (2),
        create (3, Plug::Sum, Offer::Both), create (4, Plug::Send, Offer::Both) } },
};

// Counts the process's threads as the entries of /proc/self/task, skipping "." and "..". It
// returns 0 if the directory cannot be opened.
int threadCount()
{
    int n = 0;
    if (auto* dir = opendir ("/proc/self/task"))
    {
        while (auto* e = readdir (dir))
            if (e->d_name[0] != '.')
                ++n;
        closedir (dir);
    }
    return n;
}

const char* pathOf (Plug p) { return p == Plug::Sum ? ZQR_SUM_CLAP : ZQR_SEND_CLAP; }
const char* idOf (Plug p)   { return p == Plug::Sum ? "com.corvanth.zqr.sum" : "com.corvanth.zqr.send"; }

// One created instance together with the host it was created on.
struct Live
{
    Plug plug;
    // host is declared before instance, so when a Live is destroyed its instance goes first while
    // the host it refers to still exists.
    std::unique_ptr<TestHost> host;
    std::unique_ptr<PluginInstance> instance;
    // -1 means not yet activated; runHosts plays blocks only when this is 0 or more.
    int64_t playhead = -1;      // the transport plays while the instance is active
};

class HostPatternTest : public ::testing::TestWithParam<Pattern>
{
protected:
    static void SetUpTestSuite() { group::isolateUserSettings(); }

    // Loads each library on first use and caches it; Reload erases the entry, so the next call
    // constructs a fresh ClapLibrary.
    ClapLibrary& library (Plug p)
    {
        auto& slot = libraries[p];
        if (slot == nullptr)
            slot = std::make_unique<ClapLibrary> (pathOf (p));
        return *slot;
    }

    // Every live host's main loop (fds, timers, requested callbacks) with audio blocks of the
    // playing transport in between, for a while.
    void runHosts (int milliseconds)
    {
        // The do-while makes at least one pass even for a zero duration.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
        do
        {
            // alive is a std::map, so hosts run in ascending slot order, each for a 2 ms main-loop
            // slice followed by one block if it is playing.
            for (auto& [slot, live] : alive)
            {
                live.host->runMainLoop (2);
                if (live.playhead >= 0)
                    playBlock (live);
            }
        } while (std::chrono::steady_clock::now() < end);
    }

    void playBlock (Live& live)
    {
        // The playhead advances by the block's frame count, so positions run 0, 256, 512, … for
        // the 256-frame block.
        const auto transport = playingTransport (live.playhead, 48000.0);
        EXPECT_EQ (block.run (*live.instance, &transport), CLAP_PROCESS_CONTINUE);
        live.playhead += (int64_t) block.in[0].size();
    }

    void apply (const Step& s)
    {
        switch (s.op)
        {
            case Step::Create:
            {
                auto& lib = library (s.plug);
                ASSERT_TRUE (lib.ok()) << lib.error;
                // The instance starts null so the host already sits at its final heap address
                // before PluginInstance is given a reference to it.
                Live live { s.plug, std::make_unique<TestHost> (optionsFor (s.offer)), nullptr };
                live.instance = std::make_unique<PluginInstance> (lib, *live.host, idOf (s.plug));
                ASSERT_TRUE (live.instance->ok());
                // std::map::emplace inserts nothing if the slot is already taken, so each Create
                // needs a new slot.
                alive.emplace (s.slot, std::move (live));
                break;
            }
            case Step::Activate:
            {
                auto& live = alive.at (s.slot);
                // The maximum block size of 256 matches the shared StereoBlock.
                ASSERT_TRUE (live.instance->activate (48000.0, 256));
                ASSERT_TRUE (live.instance->startProcessing());
                live.playhead = 0;
                // Plays one block at once, so an activated instance has processed audio before the
                // next step.
                playBlock (live);
                break;
            }
            case Step::Destroy:
            {
                auto& live = alive.at (s.slot);
                // Destroying the instance alone, with its host still alive, shows that the
                // instance itself unregistered its timers and fds.
                live.instance.reset();
                EXPECT_TRUE (live.host->timers.empty()) << "timers left registered";
                EXPECT_TRUE (live.host->fds.empty()) << "fds left registered";
                alive.erase (s.slot);
                break;
            }
            case Step::Reload:
                // Destroying the ClapLibrary unloads it. In the one pattern that reloads, every
                // instance of that plug is destroyed beforehand.
                libraries.erase (s.plug);
                ASSERT_TRUE (library (s.plug).ok());
                break;
        }
    }

    // The instance's editor, embedded, must repaint when its Bus moves.
    void expectEditorRepaints (int slot, Live& live)
    {
        SCOPED_TRACE ("instance " + std::to_string (slot));
        X11TestWindow parent (100, 100);
        ASSERT_TRUE (parent.ok()) << "no X display (run under Xvfb)";

        auto& instance = *live.instance;
        const auto* gui = instance.ext<clap_plugin_gui_t> (CLAP_EXT_GUI);
        ASSERT_NE (gui, nullptr);
        ASSERT_TRUE (gui->create (instance.plugin, CLAP_WINDOW_API_X11, false));
        uint32_t w = 0, h = 0;
        ASSERT_TRUE (gui->get_size (instance.plugin, &w, &h));
        parent.resize ((int) w, (int) h);
        clap_window_t window {};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = parent.window;
        ASSERT_TRUE (gui->set_parent (instance.plugin, &window));
        ASSERT_TRUE (gui->show (instance.plugin));

        XWindowId child = 0;
        std::vector<unsigned char> before, after;
        int cw = 0, ch = 0, colours = 0;
        // Succeeds once the plug-in's child window exists, can be captured, and shows more than 8
        // colours, that is, it is not blank.
        const auto painted = [&] (std::vector<unsigned char>& rgb)
        {
            return (child = parent.pluginWindow()) != 0 && parent.capture (child, rgb, cw, ch, &colours) && colours > 8;
        };
        bool ok = false;
        // Up to 150 rounds of 20 ms, about 3 seconds, for the first paint.
        for (int i = 0; i < 150 && ! ok; ++i)
        {
            runHosts (20);
            ok = painted (before);
        }
        ASSERT_TRUE (ok) << "the editor never painted";
        // Lets painting settle for 200 ms, then takes the baseline again, so a half-finished first
        // frame is not compared.
        runHosts (200);
        ASSERT_TRUE (painted (before));

        InputEvents events;
        // Moves Bus to 9.0 through a flush outside any audio block, the path a host uses to set a
        // parameter while idle.
        events.addParamValue (instance.idOf ("Bus"), 9.0);
        instance.flush (&events, nullptr);

        ok = false;
        for (int i = 0; i < 150 && ! ok; ++i)
        {
            runHosts (20);
            // A repaint is detected only by the captured pixels differing from the baseline.
            ok = painted (after) && after != before;
        }
        EXPECT_TRUE (ok) << "the editor did not repaint after its Bus moved";

        const auto png = outputDir() + "/host-pattern-" + std::string (GetParam().name) + "-" + std::to_string (slot) + ".png";
        parent.screenshot (child, png, colours);
        // Only the editor goes here; the instance stays alive for the closing sequence.
        gui->destroy (instance.plugin);
        runHosts (20);
    }

    std::map<Plug, std::unique_ptr<ClapLibrary>> libraries;
    std::map<int, Live> alive;
    // One block buffer shared by every live instance; each call to run fills it anew.
    StereoBlock block { 256 };
};

std::string describe (const Step& s)
{
    // Indexed by the Op value, so the order must match the enum: Create, Activate, Destroy,
    // Reload.
    static const char* ops[] = { "create", "activate", "destroy", "reload" };
    return std::string (ops[s.op]) + " #" + std::to_string (s.slot);
}
}

TEST_P (HostPatternTest, NoHangAndEverySurvivorKeepsItsMessageLoop)
{
    // Watchdog covers each step separately, so a hang is reported with the pattern name and the
    // step that blocked.
    const auto& pattern = GetParam();
    Watchdog watchdog;
    // Counted before this test loads any library, as the baseline for the final check.
    const auto threadsBefore = threadCount();

    for (const auto& step : pattern.steps)
    {
        watchdog.arm (std::string (pattern.name) + ": " + describe (step));
        apply (step);
        watchdog.disarm();
        // An ASSERT inside apply returns only from apply, so the test checks HasFatalFailure here
        // and stops.
        if (HasFatalFailure())
            return;
        // Lets every host run 10 ms between steps, so queued messages and timers run in the middle
        // of sequences too.
        runHosts (10);
    }

    for (auto& [slot, live] : alive)
    {
        // Each editor check gets 60 seconds, since it waits up to about 6 seconds for painting.
        watchdog.arm (std::string (pattern.name) + ": editor of #" + std::to_string (slot), 60);
        expectEditorRepaints (slot, live);
        watchdog.disarm();
    }

    // Everything goes, in creation order reversed, as a host closing the session.
    watchdog.arm (std::string (pattern.name) + ": closing");
    // Destroys the highest slot first; patterns number their kept slots in creation order.
    while (! alive.empty())
        apply (destroy (alive.rbegin()->first));
    // Libraries are unloaded only after every instance is gone.
    libraries.clear();
    watchdog.disarm();

    // JUCE's threads end with the last instance, and so must ours.
    int threadsAfter = threadCount();
    // Allows up to 100 × 20 ms, 2 seconds, for threads to exit before comparing.
    for (int i = 0; i < 100 && threadsAfter > threadsBefore; ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        threadsAfter = threadCount();
    }
    EXPECT_LE (threadsAfter, threadsBefore) << "threads left running after every instance and library went";
}

// Each test is named after its pattern.
INSTANTIATE_TEST_SUITE_P (Hosts, HostPatternTest, ::testing::ValuesIn (kPatterns),
                          [] (const auto& info) { return std::string (info.param.name); });
