/*
 * Hosts a VST3 plug-in's editor view inside an X11 parent window and drives it the way a Linux
 * host would. The constructor asks the instance's edit controller for an editor view and gives it
 * a PlugFrame; attach and remove embed and detach the view, and runLoop pumps the frame's
 * registered file descriptors and timers. The view reaches back through the frame: resize requests
 * are recorded in resizeRequests, passed to onResize and then confirmed with onSize, and run-loop
 * registrations fill the handler and timer lists that the counting accessors report. Apart from
 * ok(), every member reads the view, so call them only when ok() is true.
 */
#include "tests/formats/host/Vst3EditorHost.h"
#include "tools/vst3-host/Vst3TestHost.h"

#include <juce_core/system/juce_TargetPlatform.h>
#include <juce_core/system/juce_CompilerWarnings.h>
// Interfaces only: the SDK's definitions are compiled once, in Vst3TestHost.cpp.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>

using namespace Steinberg;

namespace zqrtest
{
namespace
{
using Clock = std::chrono::steady_clock;

// The host window's frame: resize requests and the run loop, owned by the test host.
class PlugFrame : public IPlugFrame, public Linux::IRunLoop
{
public:
    virtual ~PlugFrame() = default;

    // One registered file descriptor. serve matches readiness back to its handler through fd.
    struct Handler { Linux::IEventHandler* handler; int fd; };
    // next is the absolute time the timer is due next. serve moves it forward by interval each
    // time the timer fires.
    struct Timer { Linux::ITimerHandler* handler; Clock::duration interval; Clock::time_point next; };

    std::vector<Handler> handlers;
    std::vector<Timer> timers;
    // Counts every onFDIsSet call made by serve, so a test can check that the editor's descriptors
    // were actually served.
    int fdCallbacks = 0;
    // Set by the Vst3EditorHost constructor. resizeView assumes it is set and does not check it.
    std::function<void (IPlugView*, ViewRect&)> resize;

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* r) override
    {
        if (view == nullptr || r == nullptr)
            return kInvalidArgument;
        // Both pointers were checked above, so the callback always gets a live view and rectangle.
        resize (view, *r);
        return kResultTrue;
    }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        handlers.push_back ({ handler, fd });
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        // Removes every entry with this handler, so one call clears all of a handler's
        // descriptors.
        handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [&] (auto& h) { return h.handler == handler; }),
                        handlers.end());
        return kResultTrue;
    }

    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval ms) override
    {
        // A 0 ms request becomes a 1 ms interval. For example, ms = 0 gives interval = 1 ms and
        // first firing one millisecond after registration, which keeps a timer from firing on
        // every pass.
        const auto interval = std::chrono::milliseconds (std::max<Linux::TimerInterval> (ms, 1));
        timers.push_back ({ handler, interval, Clock::now() + interval });
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        // Like unregisterEventHandler, this drops all of the handler's timers.
        timers.erase (std::remove_if (timers.begin(), timers.end(), [&] (auto& t) { return t.handler == handler; }),
                      timers.end());
        return kResultTrue;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *obj = static_cast<IPlugFrame*> (this);
            return kResultOk;
        }
        if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
        {
            *obj = static_cast<Linux::IRunLoop*> (this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // The reference count is fixed. The frame lives inside Impl, so release never frees it.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    // One pass: ready fds, then due timers. Handlers may unregister while being called.
    void serve (int waitMs)
    {
        // The poll set is built before any callback runs. Handlers registered during this pass are
        // only polled on the next pass.
        std::vector<pollfd> fds;
        for (auto& h : handlers)
            fds.push_back ({ h.fd, POLLIN, 0 });
        // With no handlers, poll gets an empty set and simply waits waitMs, so serve still paces
        // the loop.
        if (::poll (fds.data(), fds.size(), waitMs) > 0)
            for (auto& p : fds)
                if ((p.revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                    for (size_t i = 0; i < handlers.size(); ++i)
                        if (handlers[i].fd == p.fd)
                        {
                            ++fdCallbacks;
                            // The handler is looked up again in the current list, so an fd whose
                            // handler was unregistered earlier in this pass is skipped. The break
                            // stops a second handler on the same fd from being called.
                            handlers[i].handler->onFDIsSet (p.fd);
                            break;
                        }
        const auto now = Clock::now();
        for (size_t i = 0; i < timers.size(); ++i)
            if (timers[i].next <= now)
            {
                // next is moved forward before the callback, so a callback that runs long or
                // re-enters serve does not fire this timer twice for one due time.
                timers[i].next = now + timers[i].interval;
                timers[i].handler->onTimer();
            }
    }
};
} // namespace

struct Vst3EditorHost::Impl
{
    // Owned here, so the frame outlives the view's use of it until the destructor calls
    // setFrame(nullptr).
    PlugFrame frame;
    IPlugView* view = nullptr;
    bool attached = false;
};

Vst3EditorHost::Vst3EditorHost (Vst3Instance& instance) : impl (std::make_unique<Impl>())
{
    auto* controller = static_cast<Vst::IEditController*> (instance.editController());
    if (controller == nullptr)
        return;
    // May return null. ok() then reports false, and the frame is never handed out.
    impl->view = controller->createView (Vst::ViewType::kEditor);
    impl->frame.resize = [this] (IPlugView* view, ViewRect& r)
    {
        // Every request is recorded before onResize is called, and the view is told its size last,
        // matching the header's promise.
        resizeRequests.emplace_back (r.getWidth(), r.getHeight());
        if (onResize)
            onResize (r.getWidth(), r.getHeight());
        view->onSize (&r);
    };
    if (impl->view != nullptr)
        impl->view->setFrame (&impl->frame);
}

Vst3EditorHost::~Vst3EditorHost()
{
    if (impl->view == nullptr)
        return;
    // Detach before clearing the frame, so the view can still reach the frame while it is being
    // removed.
    remove();
    impl->view->setFrame (nullptr);
    impl->view->release();
}

bool Vst3EditorHost::ok() const { return impl->view != nullptr; }

bool Vst3EditorHost::supportsX11EmbedWindow() const
{
    return impl->view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) == kResultTrue;
}

bool Vst3EditorHost::size (int& width, int& height) const
{
    ViewRect r;
    if (impl->view->getSize (&r) != kResultTrue)
        return false;
    width = r.getWidth();
    height = r.getHeight();
    return true;
}

bool Vst3EditorHost::attach (unsigned long parentWindow)
{
    // attached is true only on kResultTrue, so a failed attach makes remove a no-op.
    impl->attached = impl->view->attached (reinterpret_cast<void*> (parentWindow), kPlatformTypeX11EmbedWindowID) == kResultTrue;
    return impl->attached;
}

bool Vst3EditorHost::remove()
{
    if (! impl->attached)
        return false;
    // The flag is cleared even when removed() fails, so a second remove, or the destructor, never
    // calls removed() twice.
    impl->attached = false;
    return impl->view->removed() == kResultTrue;
}

void Vst3EditorHost::runLoop (int ms)
{
    const auto end = Clock::now() + std::chrono::milliseconds (ms);
    // The do-while serves at least once even when ms <= 0. Each pass can wait up to 5 ms, so ms =
    // 20 gives about four passes.
    do
        impl->frame.serve (5);
    while (Clock::now() < end);
}

size_t Vst3EditorHost::registeredFds() const { return impl->frame.handlers.size(); }
size_t Vst3EditorHost::registeredTimers() const { return impl->frame.timers.size(); }
int Vst3EditorHost::fdCallbacks() const { return impl->frame.fdCallbacks; }
}
