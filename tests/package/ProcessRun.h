#pragma once

#include <string>

namespace zqrtest
{
struct ProcessResult
{
    int exitCode = -1;
    std::string output; // stdout and stderr together
};

// Runs a shell command under `timeout`, so a hung program fails the test instead of CI.
ProcessResult runCommand (const std::string& command, int timeoutSeconds = 120);

// The argument quoted for /bin/sh.
std::string shellQuote (const std::string& argument);
} // namespace zqrtest
