// Editors embedded into an X11 window of the test host, with JUCE's message loop driven by
// the host's timers and fds (or, for a host with neither, by JUCE's shared thread). Runs
// under Xvfb.

#include "tests/plugin/GroupScenario.h"
#include "tests/plugin/host/X11TestWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace zqrtest;

namespace
{
struct GuiCase
{
    const char* name;
    const char* path;
    const char* id;
    HostOptions options;
    bool adapterTestPlugin;   // its editor resizes itself and makes a gesture
    const char* prefsPrefix;  // real editors: the settings prefix of their interface scale
    uint32_t widthAt06, heightAt06;   // their size at scale 0.6
    bool processing = false;  // the host runs audio blocks meanwhile
};

const GuiCase kCases[] = {
    { "AdapterTimersAndFds", ZQR_ADAPTER_TEST_CLAP, "com.corvanth.zqr.adaptertest", { true, true, true }, true, nullptr, 0, 0 },
    { "AdapterTimersOnly", ZQR_ADAPTER_TEST_CLAP, "com.corvanth.zqr.adaptertest", { true, false, true }, true, nullptr, 0, 0 },
    { "AdapterFdsOnly", ZQR_ADAPTER_TEST_CLAP, "com.corvanth.zqr.adaptertest", { false, true, true }, true, nullptr, 0, 0 },
    { "AdapterWhileProcessing", ZQR_ADAPTER_TEST_CLAP, "com.corvanth.zqr.adaptertest", { true, true, true }, true, nullptr, 0, 0, true },
    { "Sum", ZQR_SUM_CLAP, "com.corvanth.zqr.sum", { true, true, true }, false, "sum", 1008, 906 },
    { "Send", ZQR_SEND_CLAP, "com.corvanth.zqr.send", { true, true, true }, false, "send", 336, 1046 },
    // Last: the shared message thread of JUCE, for hosts without either extension.
    { "AdapterSharedThread", ZQR_ADAPTER_TEST_CLAP, "com.corvanth.zqr.adaptertest", { false, false, true }, true, nullptr, 0, 0 },
};

ClapLibrary& libraryFor (const char* path)
{
    static std::map<std::string, std::unique_ptr<ClapLibrary>> loaded;
    auto& slot = loaded[path];
    if (slot == nullptr)
        slot = std::make_unique<ClapLibrary> (path);
    return *slot;
}

// Runs the host's main loop until pred holds or the time is up.
template <typename Pred>
bool runUntil (TestHost& host, Pred pred, int timeoutMs = 5000)
{
    for (int waited = 0; waited < timeoutMs; waited += 20)
    {
        if (pred())
            return true;
        host.runMainLoop (20);
    }
    return pred();
}

class EditorTest : public ::testing::TestWithParam<GuiCase>
{
protected:
    static void SetUpTestSuite() { group::isolateUserSettings(); }
};
}

TEST_P (EditorTest, OpensPaintsResizesAndCloses)
{
    const auto& c = GetParam();
    X11TestWindow parent (100, 100);   // first: installs the X error handler before JUCE connects
    ASSERT_TRUE (parent.ok()) << "no X display (run under Xvfb)";

    auto& library = libraryFor (c.path);
    ASSERT_TRUE (library.ok()) << library.error;

    TestHost host (c.options);
    host.onResize = [&] (uint32_t w, uint32_t h) { parent.resize ((int) w, (int) h); };

    {
        PluginInstance instance (library, host, c.id);
        ASSERT_TRUE (instance.ok());
        if (c.processing)
        {
            ASSERT_TRUE (instance.activate (48000.0, 64));
            ASSERT_TRUE (instance.startProcessing());
        }

        if (c.options.timers)
            EXPECT_EQ (host.timers.size(), 1u) << "the message loop needs the host's timer";
        if (c.options.fds)
            EXPECT_FALSE (host.fds.empty()) << "JUCE's message queue fd must be registered";

        const auto* gui = instance.ext<clap_plugin_gui_t> (CLAP_EXT_GUI);
        ASSERT_NE (gui, nullptr);
        EXPECT_TRUE (gui->is_api_supported (instance.plugin, CLAP_WINDOW_API_X11, false));
        EXPECT_FALSE (gui->is_api_supported (instance.plugin, CLAP_WINDOW_API_X11, true));
        EXPECT_FALSE (gui->is_api_supported (instance.plugin, CLAP_WINDOW_API_WAYLAND, false));
        const char* api = nullptr;
        bool floating = true;
        ASSERT_TRUE (gui->get_preferred_api (instance.plugin, &api, &floating));
        EXPECT_STREQ (api, CLAP_WINDOW_API_X11);
        EXPECT_FALSE (floating);

        uint32_t w = 0, h = 0;
        EXPECT_FALSE (gui->get_size (instance.plugin, &w, &h)) << "no editor yet";
        ASSERT_TRUE (gui->create (instance.plugin, CLAP_WINDOW_API_X11, false));
        EXPECT_FALSE (gui->create (instance.plugin, CLAP_WINDOW_API_X11, false)) << "one editor at a time";
        ASSERT_TRUE (gui->get_size (instance.plugin, &w, &h));
        ASSERT_GT (w, 0u);
        ASSERT_GT (h, 0u);
        parent.resize ((int) w, (int) h);

        clap_window_t window {};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = parent.window;
        ASSERT_TRUE (gui->set_parent (instance.plugin, &window));
        ASSERT_TRUE (gui->show (instance.plugin));

        XWindowId child = 0;
        ASSERT_TRUE (runUntil (host, [&] { return (child = parent.pluginWindow()) != 0; }));

        if (c.adapterTestPlugin)
        {
            // The editor's own timer resizes it and makes a gesture: both must reach the host.
            ASSERT_TRUE (runUntil (host, [&] { return ! host.resizeRequestsSnapshot().empty(); }));
            EXPECT_EQ (host.resizeRequestsSnapshot().back(), std::make_pair (360u, 240u));
            ASSERT_TRUE (gui->get_size (instance.plugin, &w, &h));
            EXPECT_EQ (w, 360u);
            EXPECT_EQ (h, 240u);

            // Idle, the plug-in asks for a flush; while processing, the next block carries the
            // events and no flush is requested.
            OutputEvents out;
            if (c.processing)
            {
                StereoBlock block (64);
                ASSERT_TRUE (runUntil (host, [&] { block.run (instance, nullptr, nullptr, &out); return out.received.size() >= 3; }));
                EXPECT_EQ (host.flushRequests.load(), 0);
            }
            else
            {
                ASSERT_TRUE (runUntil (host, [&] { return host.flushRequests.load() > 0; }));
                instance.flush (nullptr, &out);
            }
            const auto gain = instance.idOf ("Gain");
            ASSERT_EQ (out.received.size(), 3u);
            EXPECT_EQ (out.received[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
            EXPECT_EQ (out.received[1].type, CLAP_EVENT_PARAM_VALUE);
            EXPECT_NEAR (out.received[1].value, 6.0, 1e-4);
            EXPECT_EQ (out.received[2].type, CLAP_EVENT_PARAM_GESTURE_END);
            for (auto& e : out.received)
                EXPECT_EQ (e.paramId, gain);

            // A resizable editor takes a host size; this one is fixed and refuses.
            EXPECT_FALSE (gui->can_resize (instance.plugin));
            EXPECT_FALSE (gui->set_size (instance.plugin, 500, 500));
            EXPECT_TRUE (gui->set_size (instance.plugin, 360, 240));
        }
        else
        {
            if (! gui->can_resize (instance.plugin))
                EXPECT_FALSE (gui->set_size (instance.plugin, w + 17, h + 5));
            EXPECT_TRUE (gui->set_size (instance.plugin, w, h));
        }

        // Let it paint at its final size, then read back the plug-in's own window.
        ASSERT_TRUE (gui->get_size (instance.plugin, &w, &h));
        int cw = 0, ch = 0;
        ASSERT_TRUE (runUntil (host, [&] { return parent.geometry (child, cw, ch) && cw == (int) w && ch == (int) h; }));
        host.runMainLoop (600);

        if (c.adapterTestPlugin)
        {
            std::vector<uint8_t> state;
            ASSERT_TRUE (instance.saveState (state));
            EXPECT_GT (std::stoi (stateAttribute (state, "editorPaints")), 0);
        }

        int colours = 0;
        const auto png = outputDir() + "/clap-editor-" + c.name + ".png";
        ASSERT_TRUE (parent.screenshot (child, png, colours)) << png;
        EXPECT_GT (colours, 8) << "the editor window looks blank: " << png;

        if (c.options.timers)
            EXPECT_GT (host.timerTicks, 0);
        if (c.options.fds)
            EXPECT_GT (host.fdCallbacks, 0);

        EXPECT_TRUE (gui->hide (instance.plugin));
        gui->destroy (instance.plugin);
        gui->destroy (instance.plugin);   // twice is harmless
        host.runMainLoop (100);
        EXPECT_EQ (parent.pluginWindow(), 0u);

        // Reopen once: editors come and go while the instance lives. A real editor reopens
        // at the interface scale the user chose, and the host must be told that size.
        if (c.prefsPrefix != nullptr)
            group::writeUserSettings (std::string ("  <VALUE name=\"") + c.prefsPrefix + "_uiScale\" val=\"0.6\"/>\n");

        ASSERT_TRUE (gui->create (instance.plugin, CLAP_WINDOW_API_X11, false));
        ASSERT_TRUE (gui->get_size (instance.plugin, &w, &h));
        if (c.prefsPrefix != nullptr)
        {
            EXPECT_EQ (w, c.widthAt06);
            EXPECT_EQ (h, c.heightAt06);
        }
        parent.resize ((int) w, (int) h);
        ASSERT_TRUE (gui->set_parent (instance.plugin, &window));
        ASSERT_TRUE (runUntil (host, [&] { return (child = parent.pluginWindow()) != 0; }));
        EXPECT_TRUE (runUntil (host, [&] { return parent.geometry (child, cw, ch) && cw == (int) w && ch == (int) h; }));
        host.runMainLoop (100);
        group::writeUserSettings();
        // Destroyed together with the instance, without gui->destroy.
    }

    EXPECT_TRUE (host.timers.empty()) << "timers must be unregistered on destroy";
    EXPECT_TRUE (host.fds.empty()) << "fds must be unregistered on destroy";
}

INSTANTIATE_TEST_SUITE_P (Editors, EditorTest, ::testing::ValuesIn (kCases),
                          [] (const auto& info) { return std::string (info.param.name); });
