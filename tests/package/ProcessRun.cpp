/*
 * Runs shell commands for the package tests: each command is quoted into sh -c under timeout, with
 * stderr merged into the captured output.
 */
#include "ProcessRun.h"

#include <cstdio>
#include <sys/wait.h>

namespace zqrtest
{
std::string shellQuote (const std::string& argument)
{
    std::string quoted = "'";
    // A single quote ends the quoting, adds an escaped quote and reopens it, so it's becomes
    // 'it'\''s'.
    for (char c : argument)
        quoted += c == '\'' ? std::string ("'\\''") : std::string (1, c);
    return quoted + "'";
}

ProcessResult runCommand (const std::string& command, int timeoutSeconds)
{
    ProcessResult result;
    const auto line = "timeout --kill-after=5 " + std::to_string (timeoutSeconds) + " sh -c "
                    + shellQuote (command) + " 2>&1";
    FILE* pipe = ::popen (line.c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[4096];
    for (size_t n; (n = std::fread (buffer, 1, sizeof (buffer), pipe)) > 0;)
        result.output.append (buffer, n);
    const int status = ::pclose (pipe);
    // Only a normal exit of the outer shell gives its code; death by a signal gives -1, as does a
    // failed popen.
    result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    return result;
}
} // namespace zqrtest
