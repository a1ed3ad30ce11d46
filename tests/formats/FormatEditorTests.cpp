// The LV2 and VST3 editors of both plug-ins, embedded the way hosts of each format do it,
// under Xvfb: the editor reports its size, shows itself in the host's window with its
// backplate painted, goes away cleanly and opens again at the interface scale the user chose.
// The VST3 Sum's header keeps its resting summary when the host writes every value back after
// restoring a state, and still shows a real knob change.

#include "sum/editor/SumEditorLayout.h"
#include "ui/artwork/BinaryData.h"
#include "tests/formats/host/Lv2UiTestHost.h"
#include "tests/formats/host/Vst3EditorHost.h"
#include "tools/vst3-host/Vst3TestHost.h"
#include "tests/plugin/GroupScenario.h"
#include "tests/plugin/host/X11TestWindow.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace zqrtest;

namespace
{
enum class Format { vst3, lv2 };

struct EditorCase
{
    const char* name;
    Format format;
    const char* bundle;
    const char* prefsPrefix;
    int width, height;           // at the default interface scale (0.5)
    int widthAt06, heightAt06;   // as the CLAP editor at 0.6
    const char* backplate;       // the embedded artwork the editor paints first
};

const EditorCase kCases[] = {
    { "Vst3Send", Format::vst3, ZQR_SEND_VST3, "send", 280, 872, 336, 1046, "backplate_send_png" },
    { "Vst3Sum", Format::vst3, ZQR_SUM_VST3, "sum", 840, 755, 1008, 906, "backplate_sum_png" },
    { "Lv2Send", Format::lv2, ZQR_SEND_LV2, "send", 280, 872, 336, 1046, "backplate_send_png" },
    { "Lv2Sum", Format::lv2, ZQR_SUM_LV2, "sum", 840, 755, 1008, 906, "backplate_sum_png" },
};

void PrintTo (const EditorCase& c, std::ostream* os) { *os << c.name; }

Vst3Module& vst3Module (const char* bundle)
{
    static std::map<std::string, std::unique_ptr<Vst3Module>> modules;
    auto& m = modules[bundle];
    if (m == nullptr)
        m = std::make_unique<Vst3Module> (bundle);
    return *m;
}

// One open editor, whichever format: its size as the host learnt it, and the host's loop.
struct OpenEditor
{
    int width = 0, height = 0;
    std::function<void (int)> pump;
};

template <typename Pred>
bool pumpUntil (const OpenEditor& e, Pred pred, int timeoutMs = 5000)
{
    for (int waited = 0; waited < timeoutMs; waited += 20)
    {
        if (pred())
            return true;
        e.pump (20);
    }
    return pred();
}

// Share of the window's pixels that show the backplate where it lies, scaled to the window:
// controls cover part of it, a blank or black window matches little of it.
double backplateShare (const std::vector<unsigned char>& rgb, int width, int height, const EditorCase& c)
{
    int bytes = 0;
    const auto* data = BinaryData::getNamedResource (c.backplate, bytes);
    auto plate = juce::ImageFileFormat::loadFrom (data, (size_t) bytes);
    if (! plate.isValid())
        return 0.0;
    plate = plate.rescaled (width, height, juce::Graphics::highResamplingQuality);
    const juce::Image::BitmapData pixels (plate, juce::Image::BitmapData::readOnly);
    int near = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto expected = pixels.getPixelColour (x, y);
            const auto* got = rgb.data() + ((size_t) y * (size_t) width + (size_t) x) * 3;
            const int d = std::max ({ std::abs (got[0] - expected.getRed()), std::abs (got[1] - expected.getGreen()),
                                      std::abs (got[2] - expected.getBlue()) });
            near += d <= 24 ? 1 : 0;
        }
    return (double) near / ((double) width * height);
}

class FormatEditor : public ::testing::TestWithParam<EditorCase>
{
protected:
    static void SetUpTestSuite() { group::isolateUserSettings(); }

    // The editor's own window under ours, at the size the host was told, painted: more than
    // a few colours, and mostly the backplate.
    void expectShownAndPainted (X11TestWindow& parent, const OpenEditor& editor, const std::string& shot)
    {
        XWindowId child = 0;
        ASSERT_TRUE (pumpUntil (editor, [&] { return (child = parent.pluginWindow()) != 0; })) << "no editor window";
        int cw = 0, ch = 0;
        EXPECT_TRUE (pumpUntil (editor, [&] { return parent.geometry (child, cw, ch) && cw == editor.width && ch == editor.height; }))
            << "editor window " << cw << "x" << ch;
        editor.pump (600);

        std::vector<unsigned char> rgb;
        int w = 0, h = 0, colours = 0;
        ASSERT_TRUE (parent.capture (child, rgb, w, h, &colours));
        const auto png = outputDir() + "/" + shot + ".png";
        parent.screenshot (child, png, colours);
        EXPECT_GT (colours, 8) << "the editor window looks blank: " << png;
        EXPECT_GT (backplateShare (rgb, w, h, GetParam()), 0.75) << "the backplate is not what shows: " << png;
    }
};
} // namespace

TEST_P (FormatEditor, ShowsTheBackplateClosesAndReopensAtTheChosenScale)
{
    const auto& c = GetParam();
    X11TestWindow parent (100, 100);   // first: installs the X error handler before JUCE connects
    ASSERT_TRUE (parent.ok()) << "no X display (run under Xvfb)";

    if (c.format == Format::vst3)
    {
        auto& module = vst3Module (c.bundle);
        ASSERT_TRUE (module.ok()) << module.error;
        Vst3Instance instance (module);
        ASSERT_TRUE (instance.ok()) << instance.error;

        for (const bool chosenScale : { false, true })
        {
            SCOPED_TRACE (chosenScale ? "reopened at 0.6" : "first open");
            if (chosenScale)
                group::writeUserSettings (std::string ("  <VALUE name=\"") + c.prefsPrefix + "_uiScale\" val=\"0.6\"/>\n");
            {
                Vst3EditorHost view (instance);
                ASSERT_TRUE (view.ok()) << "createView (\"editor\") gave nothing";
                EXPECT_TRUE (view.supportsX11EmbedWindow());

                OpenEditor editor;
                editor.pump = [&] (int ms) { view.runLoop (ms); };
                ASSERT_TRUE (view.size (editor.width, editor.height));
                EXPECT_EQ (editor.width, chosenScale ? c.widthAt06 : c.width);
                EXPECT_EQ (editor.height, chosenScale ? c.heightAt06 : c.height);
                parent.resize (editor.width, editor.height);
                view.onResize = [&] (int w, int h) { parent.resize (w, h); };

                ASSERT_TRUE (view.attach (parent.window));
                EXPECT_GT (view.registeredFds(), 0u) << "the editor must run on the host's loop";
                expectShownAndPainted (parent, editor, std::string ("format-editor-") + c.name + (chosenScale ? "-0.6" : ""));
                EXPECT_GT (view.fdCallbacks(), 0);
                int w = 0, h = 0;
                ASSERT_TRUE (view.size (w, h));
                EXPECT_EQ (std::make_pair (w, h), std::make_pair (editor.width, editor.height)) << "the size changed while shown";

                EXPECT_TRUE (view.remove());
                EXPECT_EQ (view.registeredFds(), 0u) << "fds left on the host's loop after removed()";
                parent.sync();
                EXPECT_EQ (parent.pluginWindow(), 0u) << "the editor window outlived removed()";
            }   // released
            group::writeUserSettings();
        }
    }
    else
    {
        Lv2EditorHost ui (c.bundle, 48000.0);   // one plug-in instance, its UI opened twice
        ASSERT_TRUE (ui.ok()) << ui.error;
        EXPECT_TRUE (ui.hasIdleInterface());
        ui.onResize = [&] (int w, int h) { parent.resize (w, h); };
        for (const bool chosenScale : { false, true })
        {
            SCOPED_TRACE (chosenScale ? "reopened at 0.6" : "first open");
            if (chosenScale)
                group::writeUserSettings (std::string ("  <VALUE name=\"") + c.prefsPrefix + "_uiScale\" val=\"0.6\"/>\n");
            ui.resizeRequests.clear();
            ASSERT_TRUE (ui.open (parent.window)) << ui.error;
            ASSERT_NE (ui.widget(), 0u);

            OpenEditor editor;
            editor.pump = [&] (int ms) { ui.idle (ms); };
            ASSERT_FALSE (ui.resizeRequests.empty()) << "the UI never told the host its size";
            std::tie (editor.width, editor.height) = ui.resizeRequests.back();
            EXPECT_EQ (editor.width, chosenScale ? c.widthAt06 : c.width);
            EXPECT_EQ (editor.height, chosenScale ? c.heightAt06 : c.height);

            expectShownAndPainted (parent, editor, std::string ("format-editor-") + c.name + (chosenScale ? "-0.6" : ""));
            EXPECT_EQ (parent.pluginWindow(), ui.widget());

            ui.close();
            ui.idle (60);
            parent.sync();
            EXPECT_EQ (parent.pluginWindow(), 0u) << "the UI's window outlived cleanup";
            group::writeUserSettings();
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Editors, FormatEditor, ::testing::ValuesIn (kCases),
                          [] (const auto& info) { return std::string (info.param.name); });

namespace
{
// Share of pixels that differ between two captures of the same area.
double differingShare (const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    if (a.size() != b.size() || a.empty())
        return 1.0;
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); i += 3)
        differing += (std::abs (a[i] - b[i]) + std::abs (a[i + 1] - b[i + 1]) + std::abs (a[i + 2] - b[i + 2]) > 24) ? 1 : 0;
    return (double) differing / (double) (a.size() / 3);
}

// The Sum editor embedded through the VST3 host interface, its header readout read back as pixels.
struct Vst3SumEditor
{
    X11TestWindow& parent;
    Vst3EditorHost view;
    int width = 0, height = 0;

    Vst3SumEditor (X11TestWindow& p, Vst3Instance& instance) : parent (p), view (instance)
    {
        if (! view.ok() || ! view.size (width, height))
            return;
        parent.resize (width, height);
        view.onResize = [this] (int w, int h) { parent.resize (w, h); };
        view.attach (parent.window);
    }

    // The readout's pixels once the editor has settled.
    std::vector<unsigned char> header (const std::string& shot)
    {
        view.runLoop (400);
        const auto window = parent.pluginWindow();
        std::vector<unsigned char> rgb, area;
        int w = 0, h = 0, colours = 0;
        if (window == 0 || ! parent.capture (window, rgb, w, h))
            return area;
        parent.screenshot (window, outputDir() + "/" + shot + ".png", colours);
        const auto r = zqrui::toPixels (sumlayout::kReadoutArea, (double) w / sumlayout::kDesignWidth);
        for (int y = r.getY(); y < r.getBottom() && y < h; ++y)
            for (int x = r.getX(); x < r.getRight() && x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    area.push_back (rgb[((size_t) y * (size_t) w + (size_t) x) * 3 + (size_t) c]);
        return area;
    }
};
} // namespace

// Hosts write every parameter back after restoring a session while the Sum's editor is open
// (through the edit controller and in the next blocks, the values they keep with the session, a
// hair off after their own round trip). Those writes only repeat the restore: the header shows
// the resting summary, as the editor opened after restoring the session does. A different value
// afterwards is a knob change and shows its readout.
TEST (Vst3SumEditorHeader, HostWritesAfterARestoreKeepTheSummary)
{
    group::isolateUserSettings();
    X11TestWindow parent (100, 100);   // first: installs the X error handler before JUCE connects
    ASSERT_TRUE (parent.ok()) << "no X display (run under Xvfb)";
    auto& module = vst3Module (ZQR_SUM_VST3);
    ASSERT_TRUE (module.ok()) << module.error;
    Vst3Instance sum (module);
    ASSERT_TRUE (sum.ok()) << sum.error;
    ASSERT_TRUE (sum.activate (48000.0, 256));

    std::vector<float> silence (256, 0.0f), left (256), right (256);
    const float* in[] = { silence.data(), silence.data() };
    float* out[] = { left.data(), right.data() };
    int64_t position = 0;
    // A host's write of one value, through the controller and the processor as hosts do.
    const auto hostWrites = [&] (uint32_t id, double normalized)
    {
        sum.setControllerValue (id, normalized);
        ASSERT_TRUE (sum.process (in, out, 256, position, false, { { id, normalized } }));
        position += 256;
    };

    const auto ratio = sum.idOf ("Ratio"), link = sum.idOf ("LR Link");
    ASSERT_NE (ratio, UINT32_MAX);
    ASSERT_NE (link, UINT32_MAX);
    hostWrites (ratio, 0.3);
    hostWrites (link, 0.4);
    std::vector<uint8_t> saved;
    ASSERT_TRUE (sum.saveState (saved));
    std::vector<std::pair<uint32_t, double>> savedValues;   // what the host keeps with its session
    for (const auto& p : sum.params())
        savedValues.emplace_back (p.id, sum.normalized (p.id));
    ASSERT_NEAR (sum.normalized (link), 0.4, 1.0e-6);
    hostWrites (link, 0.7);
    ASSERT_TRUE (sum.loadState (saved));   // the session opens

    Vst3SumEditor editor (parent, sum);
    ASSERT_TRUE (editor.view.ok());
    const auto summary = editor.header ("vst3-sum-header-summary");   // the resting header after it
    ASSERT_FALSE (summary.empty());

    // Knob changes the restore then undoes while the editor stays open; the last one reads
    // "STEREOLINK 40 %", the readout an editor that took the session's values as knob moves shows.
    hostWrites (ratio, 0.5);
    hostWrites (link, 0.7);
    hostWrites (link, 0.4);
    EXPECT_GT (differingShare (editor.header ("vst3-sum-header-knob"), summary), 0.02)
        << "the header after the session opened was a knob readout, or a knob change did not show";

    ASSERT_TRUE (sum.loadState (saved));
    for (const auto& [id, value] : savedValues)
        hostWrites (id, std::min (1.0, value + 1.0e-7));
    EXPECT_LT (differingShare (editor.header ("vst3-sum-header-after-restore"), summary), 0.005)
        << "the restore and the host's writes after it replaced the summary";

    hostWrites (link, 0.55);
    EXPECT_GT (differingShare (editor.header ("vst3-sum-header-knob-after-restore"), summary), 0.02)
        << "a real change after the restore did not show in the header";
}
