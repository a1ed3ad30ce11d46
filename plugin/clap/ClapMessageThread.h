#pragma once

#include "plugin/clap/ClapSharedMessageThread.h"

#include <juce_events/juce_events.h>

namespace zqrclap
{
    // Runs fn with the right to touch JUCE's message-thread objects. In the host-driven mode
    // the host's main thread is JUCE's message thread already; with the shared fallback thread
    // a main-thread call has to lock the message manager first.
    template <typename Fn>
    decltype (auto) callOnMessageThread (Fn&& fn)
    {
        if (SharedMessageThreadLease::anyActive() && ! juce::MessageManager::existsAndIsCurrentThread())
        {
            const juce::MessageManagerLock lock;
            return fn();
        }

        return fn();
    }
}
