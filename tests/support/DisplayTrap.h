#pragma once

// An X display that is only a listening socket: Xlib connects to the abstract socket of
// ":N" first on Linux, so nothing is written to /tmp. Every connection is counted and closed
// at once, so a client fails fast instead of waiting for a server's greeting. Tests point
// DISPLAY at it to prove nothing connects before a host asks for an editor.

#include <atomic>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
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
}
