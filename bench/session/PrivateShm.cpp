/*
 * Re-executes the program through unshare in a private mount namespace, where a shell mounts a 64
 * MB tmpfs over /dev/shm and execs the program with its arguments; the environment marker, set
 * before the exec, makes the re-run process return true at once.
 */
#include "bench/session/PrivateShm.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace
{
constexpr const char* kMarker = "ZQR_SESSION_BENCH_PRIVATE_SHM";
}

bool ensurePrivateShm (int argc, char** argv)
{
    if (const char* v = std::getenv (kMarker); v != nullptr && std::strcmp (v, "1") == 0)
        return true;

    ::setenv (kMarker, "1", 1);
    // Inside sh -c the trailing "sh" becomes $0, so the program path and arguments that follow
    // form "$@".
    std::vector<char*> args { const_cast<char*> ("unshare"), const_cast<char*> ("--mount"),
                              const_cast<char*> ("--propagation"), const_cast<char*> ("private"),
                              const_cast<char*> ("sh"), const_cast<char*> ("-c"),
                              const_cast<char*> ("mount -t tmpfs -o size=64m tmpfs /dev/shm && exec \"$@\""),
                              const_cast<char*> ("sh") };
    // The program itself by its real path: argv[0] may be a bare name found on PATH.
    static char self[4096] {};
    const auto len = ::readlink ("/proc/self/exe", self, sizeof (self) - 1);
    args.push_back (len > 0 ? self : argv[0]);
    for (int i = 1; i < argc; ++i)
        args.push_back (argv[i]);
    args.push_back (nullptr);
    ::execvp ("unshare", args.data());
    std::fprintf (stderr, "cannot run with a private /dev/shm (unshare: %s); refusing to touch the shared one\n",
                  std::strerror (errno));
    return false;
}
