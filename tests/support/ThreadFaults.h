#pragma once

#include <sys/resource.h>

namespace zqrtest
{
// Page faults the calling thread has taken so far (minor and major): a fault on an audio
// thread is a trip into the kernel that may allocate.
inline long faultsOfThisThread()
{
    rusage usage {};
    ::getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}
} // namespace zqrtest
