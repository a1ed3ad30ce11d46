#pragma once

// An X display that is only a listening socket: Xlib connects to the abstract socket of
// ":N" first on Linux, so nothing is written to /tmp. Every connection is counted and closed
// at once, so a client fails fast instead of waiting for a server's greeting. Tests point
// DISPLAY at it to prove nothing connects before a host asks for an editor.

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zqrtest
{
class DisplayTrap
{
public:
    DisplayTrap()
    {
        for (int n = 900 + (int) (getpid() % 50); n < 1000 && fd < 0; ++n)
        {
            const auto s = ::socket (AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_un addr {};
            addr.sun_family = AF_UNIX;
            const auto path = "/tmp/.X11-unix/X" + std::to_string (n);
            std::memcpy (addr.sun_path + 1, path.c_str(), path.size());
            const auto len = (socklen_t) (offsetof (sockaddr_un, sun_path) + 1 + path.size());
            if (::bind (s, reinterpret_cast<sockaddr*> (&addr), len) == 0 && ::listen (s, 16) == 0)
            {
                fd = s;
                display = ":" + std::to_string (n);
            }
            else
            {
                ::close (s);
            }
        }
        if (fd >= 0)
            acceptor = std::thread ([this] { run(); });
    }

    ~DisplayTrap()
    {
        stopping = true;
        if (acceptor.joinable())
            acceptor.join();
        if (fd >= 0)
            ::close (fd);
    }

    bool ok() const { return fd >= 0; }
    int connections() const { return accepted.load(); }

    std::string display;

private:
    void run()
    {
        while (! stopping)
        {
            pollfd p { fd, POLLIN, 0 };
            if (::poll (&p, 1, 10) > 0)
                for (int c; (c = ::accept (fd, nullptr, nullptr)) >= 0;)
                {
                    ::close (c);
                    ++accepted;
                }
        }
    }

    int fd = -1;
    std::atomic<bool> stopping { false };
    std::atomic<int> accepted { 0 };
    std::thread acceptor;
};

// Runs this test program again as a child, with DISPLAY pointing at a fresh trap and
// `childVariable` set, limited to the tests `gtestFilter` names; returns how many times the
// child connected before it ended (or after 10 s, when it is killed), -1 when it cannot run.
inline int displayConnectionsOfChild (const char* childVariable, const std::string& gtestFilter)
{
    DisplayTrap trap;
    if (! trap.ok())
        return -1;
    const auto child = fork();
    if (child < 0)
        return -1;
    if (child == 0)
    {
        setenv ("DISPLAY", trap.display.c_str(), 1);
        setenv (childVariable, "1", 1);
        const auto filter = "--gtest_filter=" + gtestFilter;
        execl ("/proc/self/exe", "display-trap-child", filter.c_str(), (char*) nullptr);
        std::_Exit (127);
    }
    bool reaped = false;
    for (int waited = 0; waited < 10000 && trap.connections() == 0 && ! reaped; waited += 20)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        reaped = waitpid (child, nullptr, WNOHANG) == child;
    }
    if (! reaped)
    {
        ::kill (child, SIGKILL);
        waitpid (child, nullptr, 0);
    }
    return trap.connections();
}

// Connections made to a fresh trap while `session` runs with DISPLAY pointing at it, and for
// 200 ms after (a background thread may connect late); -1 when no trap can be set.
template <typename Session>
int displayConnectionsDuring (Session&& session)
{
    DisplayTrap trap;
    if (! trap.ok())
        return -1;
    setenv ("DISPLAY", trap.display.c_str(), 1);
    session();
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    return trap.connections();
}
}
