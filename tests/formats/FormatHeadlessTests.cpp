// Render servers and scanners load the LV2 and VST3 bundles without a display: nothing may
// connect to X before the host asks for an editor (Xlib ends the whole process when a display
// it is connected to goes away). DISPLAY points at a trap that counts connections.

#include "tests/formats/host/Lv2TestHost.h"
#include "tests/formats/host/Lv2UiTestHost.h"
#include "tests/formats/host/Vst3EditorHost.h"
#include "tools/vst3-host/Vst3TestHost.h"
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
const char* kChildVariable = "ZQR_FORMAT_HEADLESS_EDITOR_CHILD";

enum class Format { vst3, lv2 };

struct HeadlessCase
{
    const char* name;
    Format format;
    const char* bundle;
};

const HeadlessCase kCases[] = {
    { "Vst3Send", Format::vst3, ZQR_SEND_VST3 },
    { "Vst3Sum", Format::vst3, ZQR_SUM_VST3 },
    { "Lv2Send", Format::lv2, ZQR_SEND_LV2 },
    { "Lv2Sum", Format::lv2, ZQR_SUM_LV2 },
};

void PrintTo (const HeadlessCase& c, std::ostream* os) { *os << c.name; }

// Everything a render host does, short of an editor: parameters read, activation, blocks
// on a playing timeline, state saved and restored.
void runHeadlessSession (const HeadlessCase& c)
{
    constexpr int32_t kBlock = 128;
    StereoBlock block (kBlock);
    if (c.format == Format::vst3)
    {
        Vst3Module module (c.bundle);
        ASSERT_TRUE (module.ok()) << module.error;
        Vst3Instance instance (module);
        ASSERT_TRUE (instance.ok()) << instance.error;
        for (auto& p : instance.params())
            EXPECT_NE (instance.text (p.id, p.defaultNormalized), "<none>");
        ASSERT_TRUE (instance.activate (48000.0, kBlock));
        for (int64_t b = 0; b < 8; ++b)
            EXPECT_TRUE (instance.process (block.inPtrs.data(), block.outPtrs.data(), kBlock, b * kBlock, true));
        std::vector<uint8_t> state;
        ASSERT_TRUE (instance.saveState (state));
        ASSERT_TRUE (instance.loadState (state));
        instance.deactivate();
    }
    else
    {
        Lv2Instance instance (c.bundle, 48000.0, kBlock, true);
        ASSERT_TRUE (instance.ok()) << instance.error;
        for (int64_t b = 0; b < 8; ++b)
            instance.process (block.inPtrs.data(), block.outPtrs.data(), kBlock, b * kBlock, true);
        const auto state = instance.saveState();
        ASSERT_FALSE (state.empty());
        ASSERT_TRUE (instance.loadState (state));
    }
}

class FormatHeadless : public ::testing::TestWithParam<HeadlessCase>
{
protected:
    static void SetUpTestSuite() { group::isolateUserSettings(); }
};
} // namespace

// JUCE's plug-in message thread, which both clients start with the first instance, used to
// open the display as it started (two connections per row).
TEST_P (FormatHeadless, NoDisplayConnectionWithoutAnEditor)
{
    if (std::getenv (kChildVariable) != nullptr)
        GTEST_SKIP() << "editor child run";

    Watchdog watchdog;
    watchdog.arm (std::string ("a headless session of ") + GetParam().name, 60);
    const auto connections = displayConnectionsDuring ([] { runHeadlessSession (GetParam()); });
    watchdog.disarm();
    EXPECT_EQ (connections, 0) << "connected to the X display without being asked for an editor";
}

// Proves the trap sees each format's editor: asking for one does connect. Runs in a child
// process, since Xlib may end a process whose display refuses it.
TEST_P (FormatHeadless, EditorConnects)
{
    const auto& c = GetParam();

    if (std::getenv (kChildVariable) != nullptr)
    {
        if (c.format == Format::vst3)
        {
            Vst3Module module (c.bundle);
            Vst3Instance instance (module);
            if (instance.ok())
            {
                Vst3EditorHost view (instance);
                if (view.ok())
                    view.attach (1);
            }
        }
        else
        {
            Lv2EditorHost ui (c.bundle, 48000.0);
            ui.open (1);
        }
        std::_Exit (0);
    }

    EXPECT_GT (displayConnectionsOfChild (kChildVariable, std::string ("*FormatHeadless.EditorConnects/") + c.name), 0)
        << "the editor never reached the display trap";
}

INSTANTIATE_TEST_SUITE_P (Headless, FormatHeadless, ::testing::ValuesIn (kCases),
                          [] (const auto& info) { return std::string (info.param.name); });
