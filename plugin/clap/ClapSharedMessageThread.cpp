// JUCE's Linux message thread helper needs the X11 declarations of juce_gui_basics.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "plugin/clap/ClapSharedMessageThread.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

#include <atomic>

namespace zqrclap
{

namespace
{
    // Counts live leases across all instances in this plug-in; anyActive reads it.
    std::atomic<int> activeLeases { 0 };
}

struct SharedMessageThreadLease::Impl
{
    juce::SharedResourcePointer<juce::MessageThread> thread;
};

SharedMessageThreadLease::SharedMessageThreadLease()
{
    // The count goes up before the thread is acquired and down only after it is released.
    // anyActive is therefore true for as long as the thread may be running.
    ++activeLeases;
    impl = std::make_unique<Impl>();
}

SharedMessageThreadLease::~SharedMessageThreadLease()
{
    impl.reset();
    --activeLeases;
}

bool SharedMessageThreadLease::anyActive() noexcept
{
    return activeLeases.load() > 0;
}

}
