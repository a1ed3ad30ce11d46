// Headless hosts (render servers, scanners, containers): nothing of ours may connect to an X
// display before the host asks for an editor, since Xlib ends the whole process when a
// display it is connected to goes away. DISPLAY points at a socket this test listens on and
// every connection to it is counted (tests/support/DisplayTrap.h).

#include "tests/plugin/GroupScenario.h"
#include "tests/plugin/Watchdog.h"
#include "tests/support/DisplayTrap.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zqrtest;

namespace
{
const char* kChildVariable = "ZQR_HEADLESS_GUI_CHILD";

struct HeadlessCase
{
    const char* name;
    const char* path;
    const char* id;
    HostOptions options;
};

const HeadlessCase kCases[] = {
    { "SendOnHostOfferingNothing", ZQR_SEND_CLAP, "com.corvanth.zqr.send", { false, false, true } },
    { "SendOnHostWithTimersAndFds", ZQR_SEND_CLAP, "com.corvanth.zqr.send", { true, true, true } },
    { "SumOnHostOfferingNothing", ZQR_SUM_CLAP, "com.corvanth.zqr.sum", { false, false, true } },
    { "SumOnHostWithTimersAndFds", ZQR_SUM_CLAP, "com.corvanth.zqr.sum", { true, true, true } },
};

class HeadlessTest : public ::testing::TestWithParam<HeadlessCase>
{
protected:
    static void SetUpTestSuite() { group::isolateUserSettings(); }
};

// Everything a render host does, short of an editor.
void runHeadlessSession (const HeadlessCase& c)
{
    ClapLibrary library (c.path);
    ASSERT_TRUE (library.ok()) << library.error;
    TestHost host (c.options);
    PluginInstance instance (library, host, c.id);
    ASSERT_TRUE (instance.ok());

    for (auto& info : instance.paramInfos())
        EXPECT_FALSE (instance.text (info.id, info.default_value).empty());
    ASSERT_TRUE (instance.activate (48000.0, 128));
    ASSERT_TRUE (instance.startProcessing());
    StereoBlock block (128);
    for (int64_t b = 0; b < 8; ++b)
    {
        const auto transport = playingTransport (b * 128, 48000.0);
        EXPECT_EQ (block.run (instance, &transport), CLAP_PROCESS_CONTINUE);
    }
    std::vector<uint8_t> state;
    ASSERT_TRUE (instance.saveState (state));
    ASSERT_TRUE (instance.loadState (state));
    host.runMainLoop (100);
    instance.stopProcessing();
    instance.deactivate();
}
}

TEST_P (HeadlessTest, NoDisplayConnectionWithoutAnEditor)
{
    if (std::getenv (kChildVariable) != nullptr)
        GTEST_SKIP() << "editor child run";

    Watchdog watchdog;
    watchdog.arm (std::string ("a headless session of ") + GetParam().name, 60);
    const auto connections = displayConnectionsDuring ([] { runHeadlessSession (GetParam()); });
    watchdog.disarm();
    EXPECT_EQ (connections, 0) << "connected to the X display without being asked for an editor";
}

// Proves the trap sees connections: asking for an editor does connect. Runs the editor in a
// child process, since Xlib may end a process whose display refuses it.
TEST_P (HeadlessTest, EditorConnects)
{
    const auto& c = GetParam();

    if (std::getenv (kChildVariable) != nullptr)
    {
        ClapLibrary library (c.path);
        TestHost host (c.options);
        PluginInstance instance (library, host, c.id);
        if (const auto* gui = instance.ext<clap_plugin_gui_t> (CLAP_EXT_GUI))
            gui->create (instance.plugin, CLAP_WINDOW_API_X11, false);
        std::_Exit (0);
    }

    EXPECT_GT (displayConnectionsOfChild (kChildVariable, std::string ("*HeadlessTest.EditorConnects/") + c.name), 0)
        << "the editor never reached the display trap";
}

INSTANTIATE_TEST_SUITE_P (Headless, HeadlessTest, ::testing::ValuesIn (kCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// A host that exits (or unloads us) with an instance alive, after ignoring a callback the
// instance asked for: the process must still end. Runs in a child, since a hang would be in
// the exit handlers.
TEST_P (HeadlessTest, ExitWithAnInstanceAliveAndACallbackUnanswered)
{
    const auto& c = GetParam();
    const char* kExitChild = "ZQR_EXIT_WITH_INSTANCE_CHILD";

    if (std::getenv (kExitChild) != nullptr)
    {
        // Never destroyed, as by a host that exits without closing its plug-ins (still
        // reachable through these pointers, so not a leak).
        static auto* library = new ClapLibrary (c.path);
        static auto* host = new TestHost (c.options);
        static auto* instance = new PluginInstance (*library, *host, c.id);
        for (int i = 0; i < 200 && instance->ok() && host->callbackRequests == 0; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        // Leaves through the exit handlers with everything alive; 3 says nothing was asked.
        std::exit (host->callbackRequests > 0 ? 0 : 3);
    }

    // Only an instance on a host that offers nothing waits for callbacks.
    if (c.options.timers || c.options.fds)
        GTEST_SKIP() << "host-driven";

    const auto child = fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        setenv (kExitChild, "1", 1);
        const auto filter = "--gtest_filter=*HeadlessTest.ExitWithAnInstanceAliveAndACallbackUnanswered/" + std::string (c.name);
        execl ("/proc/self/exe", "exit-with-instance-child", filter.c_str(), (char*) nullptr);
        std::_Exit (127);
    }

    int status = 0;
    bool ended = false;
    for (int waited = 0; waited < 20000 && ! ended; waited += 20)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        ended = waitpid (child, &status, WNOHANG) == child;
    }
    if (! ended)
    {
        ::kill (child, SIGKILL);
        waitpid (child, nullptr, 0);
    }
    ASSERT_TRUE (ended) << "the host process hung on exit";
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "exit status " << status;
}
