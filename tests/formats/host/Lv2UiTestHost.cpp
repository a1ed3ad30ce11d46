/*
 * Opens an LV2 bundle's X11 UI for tests, next to a plug-in instance from the same binary.
 * Lv2UiDescription reads the UI URI, kind, binary and required features from manifest.ttl and
 * ui.ttl. Lv2EditorHost's constructor builds map and options features, loads the binary,
 * instantiates the plug-in and looks up the UI's idle interface. open creates the UI under a
 * parent window with instance access and resize features, idle pumps the UI's idle callback, close
 * tears the UI down, and the destructor closes before cleaning up the plug-in.
 */
#include "tests/formats/host/Lv2UiTestHost.h"
#include "tests/formats/host/TtlText.h"
#include "tools/lv2-host/UridMap.h"

#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/atom/atom.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace zqrtest
{
namespace
{
using ttl::readFile;
using ttl::unescape;

// prefix:name or <uri> in a TTL file, as a full URI.
std::string expand (const std::string& ttl, const std::string& term)
{
    // An <IRI> comes back without its angle brackets. A prefixed name is resolved through its
    // @prefix line, so with "@prefix ui: <X#>" ui:parent becomes X#parent. A term without a colon
    // or without a declared prefix comes back unchanged.
    if (term.size() > 2 && term.front() == '<')
        return term.substr (1, term.size() - 2);
    const auto colon = term.find (':');
    std::smatch m;
    if (colon != std::string::npos
        && std::regex_search (ttl, m, std::regex ("@prefix " + term.substr (0, colon) + ":\\s*<([^>]+)>")))
        return m[1].str() + term.substr (colon + 1);
    return term;
}
} // namespace

Lv2UiDescription::Lv2UiDescription (const std::string& bundleDir)
{
    const auto manifest = readFile (bundleDir + "/manifest.ttl");
    std::smatch m;
    // Only the first resource typed ui:<kind> whose lv2:binary follows on the next line is read;
    // kind keeps the local name, e.g. X11UI.
    if (std::regex_search (manifest, m, std::regex (R"re(<([^>]+)>\s*\n\s*a ui:(\w+) ;\s*\n\s*lv2:binary <([^>]+)>)re")))
    {
        uri = m[1];
        kind = m[2];
        binary = unescape (m[3]);
    }
    const auto ui = readFile (bundleDir + "/ui.ttl");
    // Captures the text after the first lv2:requiredFeature up to the ";" or "." ending that
    // statement, stepping over such characters inside <...>, so a comma list of several features
    // is read as one.
    if (std::regex_search (ui, m, std::regex (R"re(lv2:requiredFeature((?:[^;.<]|<[^>]*>)*)[;.])re")))
    {
        const std::string list = m[1];
        const std::regex term (R"re((<[^>]+>|[A-Za-z]+:[A-Za-z]+))re");
        for (auto it = std::sregex_iterator (list.begin(), list.end(), term); it != std::sregex_iterator(); ++it)
            requiredFeatures.push_back (expand (ui, (*it)[1]));
    }
}

// Owns the storage the plug-in and UI keep pointers to; 4096 and 48000 are starting values, and
// the rate is replaced by the constructor.
struct Lv2EditorHost::Impl
{
    UridMap urids;
    LV2_URID_Map& map = urids.map;
    int32_t maxBlock = 4096, minBlock = 1;
    float sampleRate = 48000.0f;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapF {}, optionsF {}, boundedF {};

    void* library = nullptr;
    const LV2_Descriptor* plugin = nullptr;
    LV2_Handle instance = nullptr;

    const LV2UI_Descriptor* ui = nullptr;
    LV2UI_Handle uiHandle = nullptr;
    LV2UI_Widget widget = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
    LV2UI_Resize resize {};
    LV2_Feature parentF {}, instanceF {}, resizeF {}, idleF {};
};

Lv2EditorHost::Lv2EditorHost (const std::string& bundleDir, double sampleRate)
    : description (bundleDir), impl (std::make_unique<Impl>())
{
    auto& p = *impl;
    p.sampleRate = (float) sampleRate;
    const auto m = [&p] (const char* u) { return p.map.map (p.map.handle, u); };
    p.options = {
        { LV2_OPTIONS_INSTANCE, 0, m (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), m (LV2_ATOM__Int), &p.maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, m (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), m (LV2_ATOM__Int), &p.minBlock },
        { LV2_OPTIONS_INSTANCE, 0, m ("http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof (float), m (LV2_ATOM__Float), &p.sampleRate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    p.mapF = { LV2_URID__map, &p.map };
    p.optionsF = { LV2_OPTIONS__options, p.options.data() };
    p.boundedF = { LV2_BUF_SIZE__boundedBlockLength, nullptr };

    // The map and options features are set up before this check. Any kind other than X11UI is
    // refused.
    if (description.uri.empty() || description.kind != "X11UI")
    {
        error = "no X11 UI in the manifest";
        return;
    }
    const auto path = bundleDir + "/" + description.binary;
    p.library = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (p.library == nullptr)
    {
        error = dlerror();
        return;
    }
    auto getPlugin = reinterpret_cast<const LV2_Descriptor* (*) (uint32_t)> (dlsym (p.library, "lv2_descriptor"));
    auto getUi = reinterpret_cast<const LV2UI_Descriptor* (*) (uint32_t)> (dlsym (p.library, "lv2ui_descriptor"));
    p.plugin = getPlugin != nullptr ? getPlugin (0) : nullptr;
    p.ui = getUi != nullptr ? getUi (0) : nullptr;
    // The UI at index 0 must carry the manifest's UI URI, while the plug-in at index 0 is taken
    // without checking.
    if (p.plugin == nullptr || p.ui == nullptr || description.uri != p.ui->URI)
    {
        error = "no plug-in or UI descriptor for " + description.uri;
        return;
    }
    const LV2_Feature* features[] = { &p.mapF, &p.optionsF, &p.boundedF, nullptr };
    p.instance = p.plugin->instantiate (p.plugin, sampleRate, (bundleDir + "/").c_str(), features);
    if (p.instance == nullptr)
    {
        error = "plug-in instantiate failed";
        return;
    }
    // May be null; hasIdleInterface reports it and idle then only waits.
    p.idle = static_cast<const LV2UI_Idle_Interface*> (p.ui->extension_data (LV2_UI__idleInterface));
}

Lv2EditorHost::~Lv2EditorHost()
{
    // The UI is cleaned up before the plug-in instance it was given access to.
    close();
    if (impl->instance != nullptr)
        impl->plugin->cleanup (impl->instance);
    // The library stays mapped: JUCE's process-wide objects live in it until exit.
}

bool Lv2EditorHost::open (unsigned long parentWindow)
{
    auto& p = *impl;
    if (! ok() || p.uiHandle != nullptr)
        return false;
    // Records every resize request, forwards it to onResize when set, and always returns 0.
    p.resize = { this, [] (LV2UI_Feature_Handle h, int width, int height) -> int
    {
        auto& self = *static_cast<Lv2EditorHost*> (h);
        self.resizeRequests.emplace_back (width, height);
        if (self.onResize)
            self.onResize (width, height);
        return 0;
    } };
    // The X11 window id is passed as the feature's data pointer itself.
    p.parentF = { LV2_UI__parent, reinterpret_cast<void*> (parentWindow) };
    p.instanceF = { LV2_INSTANCE_ACCESS_URI, p.instance };
    p.resizeF = { LV2_UI__resize, &p.resize };
    p.idleF = { LV2_UI__idleInterface, nullptr };
    const LV2_Feature* features[] = { &p.parentF, &p.mapF, &p.instanceF, &p.resizeF, &p.idleF, &p.optionsF, nullptr };

    // Every feature URI the UI lists as required must be among those offered, or the UI is never
    // created; the null terminator is left out of the search.
    for (auto& required : description.requiredFeatures)
        if (std::none_of (std::begin (features), std::end (features) - 1, [&] (auto* f) { return required == f->URI; }))
        {
            error = "the UI requires a feature this host does not give: " + required;
            return false;
        }

    const auto plugin = std::string (p.plugin->URI);
    // Messages the UI sends are dropped, and the bundle path passed to the UI is empty.
    p.uiHandle = p.ui->instantiate (p.ui, plugin.c_str(), "", [] (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {},
                                    this, &p.widget, features);
    return p.uiHandle != nullptr;
}

void Lv2EditorHost::close()
{
    if (impl->uiHandle == nullptr)
        return;
    impl->ui->cleanup (impl->uiHandle);
    impl->uiHandle = nullptr;
    impl->widget = nullptr;
}

bool Lv2EditorHost::isOpen() const { return impl->uiHandle != nullptr; }
unsigned long Lv2EditorHost::widget() const { return reinterpret_cast<unsigned long> (impl->widget); }
bool Lv2EditorHost::hasIdleInterface() const { return impl->idle != nullptr; }

void Lv2EditorHost::idle (int ms)
{
    // Calls idle, then sleeps 20 ms, until ms have passed; with ms 0 there is still one call and
    // one sleep.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);
    do
    {
        if (impl->uiHandle != nullptr && impl->idle != nullptr)
            impl->idle->idle (impl->uiHandle);
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    } while (std::chrono::steady_clock::now() < end);
}
}
