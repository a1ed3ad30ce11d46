// The host's track name and colour through CLAP track-info: which hosts give a name, what
// any bytes in the host's field become, a rename, and both editors showing it under Xvfb.

#include "tests/plugin/GroupScenario.h"
#include "tests/plugin/host/X11TestWindow.h"
#include "tests/plugin/Watchdog.h"

#include "bridge/TrackNames.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace zqrtest;

namespace
{
ClapLibrary& sendLibrary()
{
    // Function-local static: the library is loaded on first use and shared by every test in the
    // process.
    static ClapLibrary library (ZQR_SEND_CLAP);
    return library;
}

ClapLibrary& sumLibrary()
{
    static ClapLibrary library (ZQR_SUM_CLAP);
    return library;
}

// The name published beside the bridge for the one Send of this process; empty for none.
audiobridge::TrackName publishedName()
{
    audiobridge::TrackName found;
    // Every slot is scanned and the last readable one wins; with no name published the default
    // TrackName is returned.
    for (int j = 0; j < audiobridge::kTrackNameSlots; ++j)
        if (audiobridge::TrackName name; audiobridge::readTrackName (j, name))
            found = name;
    return found;
}

// Both flags are set by default; the colour bytes are alpha, red, green and blue, giving ARGB
// 0xff2080e0, the kBlue below.
TrackInfo named (const std::string& bytes, uint64_t flags = CLAP_TRACK_INFO_HAS_TRACK_NAME | CLAP_TRACK_INFO_HAS_TRACK_COLOR)
{
    TrackInfo t;
    t.flags = flags;
    t.nameBytes = bytes;
    t.colour = { 0xff, 0x20, 0x80, 0xe0 };
    return t;
}

struct HostCase
{
    const char* what;
    // The extension id the host offers; empty means the host offers no track-info extension.
    std::string offeredId;
    TrackInfo info;
    std::string expectedName;
    uint32_t expectedColour;

    // Makes gtest print a case by its label instead of dumping its bytes.
    friend void PrintTo (const HostCase& c, std::ostream* os) { *os << c.what; }
};

class TrackInfoHosts : public ::testing::TestWithParam<HostCase>
{
protected:
    // Runs once, before the suite's first case.
    static void SetUpTestSuite() { group::isolateUserSettings(); }
};

TEST_P (TrackInfoHosts, TheSendPublishesWhatTheHostGives)
{
    Watchdog watchdog;
    watchdog.arm ("a Send created under a track-info host");
    const auto& c = GetParam();
    ASSERT_TRUE (sendLibrary().ok()) << sendLibrary().error;

    HostOptions options;
    options.trackInfoId = c.offeredId;
    TestHost host (options);
    host.trackInfo = c.info;
    // The name is read right after construction, with no activation or processing, so creating the
    // instance must already publish it.
    PluginInstance send (sendLibrary(), host, "com.corvanth.zqr.send");
    ASSERT_TRUE (send.ok());

    const auto name = publishedName();
    EXPECT_EQ (name.text, c.expectedName) << c.what;
    // The expected colour is zero only when neither a name nor a colour is expected; "colour only"
    // expects an empty name with kBlue.
    EXPECT_EQ (name.argb, c.expectedName.empty() && c.expectedColour == 0 ? 0u : c.expectedColour) << c.what;

    // Without the extension there is no track-info call to tell the plug-in of a rename.
    if (c.offeredId.empty())
        return;

    // Renamed in the host: the plug-in hears of it and publishes the new name at once.
    host.trackInfo = named ("Renamed");
    ASSERT_TRUE (send.trackInfoChanged());
    EXPECT_EQ (publishedName().text, "Renamed") << c.what;
}

const uint32_t kBlue = 0xff2080e0u;

INSTANTIATE_TEST_SUITE_P (
    Hosts, TrackInfoHosts,
    ::testing::Values (
        HostCase { "released id", CLAP_EXT_TRACK_INFO, named ("Snare"), "Snare", kBlue },
        HostCase { "draft id", CLAP_EXT_TRACK_INFO_COMPAT, named ("Snare"), "Snare", kBlue },
        HostCase { "no extension", "", named ("Snare"), "", 0 },
        HostCase { "host declines", CLAP_EXT_TRACK_INFO, [] { auto t = named ("Snare"); t.answers = false; return t; }(), "", 0 },
        HostCase { "colour only", CLAP_EXT_TRACK_INFO, named ("Snare", CLAP_TRACK_INFO_HAS_TRACK_COLOR), "", kBlue },
        HostCase { "name without terminator", CLAP_EXT_TRACK_INFO, named (std::string (300, 'x')),
                   std::string (audiobridge::kTrackNameBytes, 'x'), kBlue },
        HostCase { "bytes that are not UTF-8", CLAP_EXT_TRACK_INFO, named ("\xff\xfe" "Kick\x01\x02 In\n"),
                   "\xef\xbf\xbd\xef\xbf\xbd" "Kick In", kBlue },
        HostCase { "non-ASCII", CLAP_EXT_TRACK_INFO, named ("Gro\xc3\x9f" "e Trommel \xe6\x97\xa5"),
                   "Gro\xc3\x9f" "e Trommel \xe6\x97\xa5", kBlue }),
    [] (const auto& info)
    {
        // gtest parameter names allow only letters, digits and underscores, so "host declines"
        // becomes "host_declines".
        std::string n;
        for (const char* p = info.param.what; *p != '\0'; ++p)
            n += std::isalnum ((unsigned char) *p) ? *p : '_';
        return n;
    });

//==============================================================================
// An editor embedded in its own test window.
struct OpenEditor
{
    OpenEditor (PluginInstance& i, TestHost& h) : instance (i), host (h), parent (100, 100) {}

    bool open (int x)
    {
        // The two editors open at x 1200 and 0, so their windows do not overlap on the display.
        parent.move (x, 0);
        gui = instance.ext<clap_plugin_gui_t> (CLAP_EXT_GUI);
        uint32_t w = 0, h = 0;
        // Fails on a missing display, no GUI extension, or an embedded X11 editor (not floating)
        // that cannot be created or sized.
        if (! parent.ok() || gui == nullptr || ! gui->create (instance.plugin, CLAP_WINDOW_API_X11, false)
            || ! gui->get_size (instance.plugin, &w, &h))
            return false;
        // The parent takes the editor's reported size before the editor is parented into it.
        parent.resize ((int) w, (int) h);
        clap_window_t window {};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = parent.window;
        return gui->set_parent (instance.plugin, &window) && gui->show (instance.plugin);
    }

    // Pixels within a small distance of `colour` in the editor's window now.
    int pixelsNear (uint32_t argb, const std::string& png)
    {
        const auto child = parent.pluginWindow();
        std::vector<unsigned char> rgb;
        int w = 0, h = 0, colours = 0;
        // -1 marks a capture failure, so a test can tell it apart from zero matching pixels.
        if (child == 0 || ! parent.capture (child, rgb, w, h))
            return -1;
        parent.screenshot (child, png, colours);
        int n = 0;
        // Pixels are packed as three bytes, red, green and blue; p + 2 keeps a partial trailing
        // pixel out.
        for (size_t p = 0; p + 2 < rgb.size(); p += 3)
            n += std::abs ((int) rgb[p] - (int) ((argb >> 16) & 0xff)) <= 12
                 && std::abs ((int) rgb[p + 1] - (int) ((argb >> 8) & 0xff)) <= 12
                 && std::abs ((int) rgb[p + 2] - (int) (argb & 0xff)) <= 12;
        return n;
    }

    void close()
    {
        // gui is set only once open() has run, so closing an editor that never opened does
        // nothing.
        if (gui != nullptr)
            gui->destroy (instance.plugin);
    }

    PluginInstance& instance;
    TestHost& host;
    X11TestWindow parent;
    const clap_plugin_gui_t* gui = nullptr;
};

TEST (TrackInfoEditors, BothEditorsShowTheTrackAndFollowARename)
{
    Watchdog watchdog;
    watchdog.arm ("two editors following a renamed track", 60);
    group::isolateUserSettings();
    X11TestWindow probe (10, 10);   // first: installs the X error handler before JUCE connects
    ASSERT_TRUE (probe.ok()) << "no X display (run under Xvfb)";
    ASSERT_TRUE (sendLibrary().ok() && sumLibrary().ok());

    HostOptions options;
    options.trackInfoId = CLAP_EXT_TRACK_INFO;
    // sumHost uses default options, so only the Send's host offers track-info.
    TestHost sendHost (options), sumHost;
    sendHost.trackInfo = named ("Snare Top");
    sendHost.trackInfo.colour = { 0xff, 0x10, 0xe0, 0x40 };
    // The ARGB values of the colour set above and of the colour set at the rename.
    const uint32_t first = 0xff10e040u, second = 0xfff020d0u;

    PluginInstance send (sendLibrary(), sendHost, "com.corvanth.zqr.send");
    PluginInstance sum (sumLibrary(), sumHost, "com.corvanth.zqr.sum");
    ASSERT_TRUE (send.ok() && sum.ok());
    group::configureSum (sum);
    for (auto* p : { &send, &sum })
    {
        ASSERT_TRUE (p->activate (group::kRate, group::kBlock));
        ASSERT_TRUE (p->startProcessing());
    }

    OpenEditor sendEditor (send, sendHost), sumEditor (sum, sumHost);
    ASSERT_TRUE (sendEditor.open (1200));
    ASSERT_TRUE (sumEditor.open (0));

    StereoBlock sendBlock (group::kBlock), sumBlock (group::kBlock);
    int64_t pos = 0;
    // Plays for `ms` of main-loop time, both hosts' loops and audio blocks interleaved.
    const auto play = [&] (int ms)
    {
        for (int t = 0; t < ms; t += 20)
        {
            // Each 20 ms step runs four blocks, pos advancing one block each, then 10 ms of each
            // host's main loop.
            for (int b = 0; b < 4; ++b, pos += group::kBlock)
            {
                // Both plug-ins get the same transport for each block.
                const auto transport = playingTransport (pos, group::kRate);
                // Only the Send is fed a signal; the Sum runs on its own silent input buffers.
                group::fill (sendBlock, pos, group::loud);
                sendBlock.run (send, &transport);
                sumBlock.run (sum, &transport);
            }
            sendHost.runMainLoop (10);
            sumHost.runMainLoop (10);
        }
    };

    // 1.5 s of play gives both editors time to paint before capture.
    play (1500);
    const auto dir = outputDir() + "/track-info-";
    EXPECT_GE (sendEditor.pixelsNear (first, dir + "send.png"), 15) << "the Send's strip shows the track's colour";
    // The Sum's tile is expected to cover more matching pixels than the Send's strip, 30 against
    // 15.
    EXPECT_GE (sumEditor.pixelsNear (first, dir + "sum.png"), 30) << "the Sum's tile shows the track's colour";

    // Renamed and recoloured in the host: the Sum's tile follows within a second.
    sendHost.trackInfo = named ("Snare Bottom");
    sendHost.trackInfo.colour = { 0xff, 0xf0, 0x20, 0xd0 };
    ASSERT_TRUE (send.trackInfoChanged());
    play (1000);
    EXPECT_EQ (publishedName().text, "Snare Bottom");
    EXPECT_GE (sumEditor.pixelsNear (second, dir + "sum-renamed.png"), 30);
    // Fewer than 5 pixels of the old colour shows the tile replaced it rather than adding the new
    // one beside it.
    EXPECT_LT (sumEditor.pixelsNear (first, dir + "sum-renamed.png"), 5);

    sendEditor.close();
    sumEditor.close();
    // Both loops run after the editors close, so main-thread work they left is handled before the
    // instances go.
    sendHost.runMainLoop (50);
    sumHost.runMainLoop (50);
}
} // namespace
