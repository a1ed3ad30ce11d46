#pragma once

// The editor side of the VST3 test host: IEditController::createView ("editor"), embedded
// into an X11 window, with the plug frame offering the Linux run loop (file descriptors and
// timers) that a VST3 editor on Linux is driven by.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace zqrtest
{
    class Vst3Instance;

    class Vst3EditorHost
    {
    public:
        explicit Vst3EditorHost (Vst3Instance& instance);
        ~Vst3EditorHost();   // removes the view if attached, then releases it

        bool ok() const;     // the controller gave a view
        bool supportsX11EmbedWindow() const;
        bool size (int& width, int& height) const;

        bool attach (unsigned long parentWindow);
        bool remove();

        // Serves the registered fds and timers for about ms milliseconds, as a host's loop does.
        void runLoop (int ms);

        size_t registeredFds() const;
        size_t registeredTimers() const;
        int fdCallbacks() const;

        std::vector<std::pair<int, int>> resizeRequests;
        std::function<void (int, int)> onResize;   // before the view is told its new size

    private:
        struct Impl;
        std::unique_ptr<Impl> impl;
    };
}
