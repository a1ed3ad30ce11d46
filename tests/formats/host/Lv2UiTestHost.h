#pragma once

// The editor side of the LV2 test host: the bundle's X11 UI (manifest.ttl and ui.ttl) opened
// into a parent window with the features a host embedding it gives (ui:parent, urid:map,
// instance-access, ui:resize, ui:idleInterface, options), driven by idle calls. It creates
// its own plug-in instance, since instance-access hands the UI that instance.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zqrtest
{
    // What a bundle says of its UI.
    struct Lv2UiDescription
    {
        explicit Lv2UiDescription (const std::string& bundleDir);
        std::string uri, kind, binary;              // kind: "X11UI" and so on
        std::vector<std::string> requiredFeatures;  // full URIs
    };

    class Lv2EditorHost
    {
    public:
        Lv2EditorHost (const std::string& bundleDir, double sampleRate);
        ~Lv2EditorHost();   // closes the UI, then the plug-in instance

        bool ok() const { return error.empty(); }
        std::string error;
        const Lv2UiDescription description;

        // False (with error set) when the UI needs a feature this host does not give.
        bool open (unsigned long parentWindow);
        void close();
        bool isOpen() const;
        unsigned long widget() const;   // the UI's own window

        // Calls the UI's idle interface every 20 ms for about ms milliseconds.
        void idle (int ms);
        bool hasIdleInterface() const;

        std::vector<std::pair<int, int>> resizeRequests;
        std::function<void (int, int)> onResize;

    private:
        struct Impl;
        std::unique_ptr<Impl> impl;
    };
}
