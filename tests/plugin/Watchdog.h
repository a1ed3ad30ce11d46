/*
 * Runs one background thread that wakes at least every 100 ms under a single mutex and ends the
 * whole process with status 3 if a deadline set by arm passes before disarm clears it. The message
 * names whatever was passed to the latest arm, and std::_Exit skips destructors and atexit
 * handlers, so a hung call cannot hold up the exit. Destruction sets stopping, wakes the thread
 * and joins it.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace zqrtest
{
    // Fails the run instead of hanging CI when a host call never returns.
    class Watchdog
    {
    public:
        Watchdog() : thread ([this] { run(); }) {}
        ~Watchdog()
        {
            {
                const std::lock_guard<std::mutex> guard (lock);
                stopping = true;
            }
            wake.notify_all();
            thread.join();
        }

        void arm (std::string what, int seconds = 20)
        {
            const std::lock_guard<std::mutex> guard (lock);
            doing = std::move (what);
            deadline = std::chrono::steady_clock::now() + std::chrono::seconds (seconds);
            armed = true;
            wake.notify_all();
        }

        void disarm()
        {
            const std::lock_guard<std::mutex> guard (lock);
            armed = false;
        }

    private:
        void run()
        {
            std::unique_lock<std::mutex> guard (lock);
            while (! stopping)
            {
                if (armed && std::chrono::steady_clock::now() >= deadline)
                {
                    std::fprintf (stderr, "\nWATCHDOG: no return from %s: the host would hang\n", doing.c_str());
                    std::fflush (stderr);
                    std::_Exit (3);
                }
                wake.wait_for (guard, std::chrono::milliseconds (100));
            }
        }

        std::mutex lock;
        std::condition_variable wake;
        std::string doing;
        std::chrono::steady_clock::time_point deadline;
        bool armed = false, stopping = false;
        // Declared last so the mutex, condition and flags are already constructed when the thread
        // starts run.
        std::thread thread;
    };
}
