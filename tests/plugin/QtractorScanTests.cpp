// A real third-party host's plug-in scanner must list both deliverables correctly.

#include "tests/plugin/GroupScenario.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace
{
constexpr const char* kScanner = "/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan";

// Pipes one 'CLAP:<path>' request into the scanner and collects everything it prints on stdout;
// stderr is dropped, and if popen fails the result is empty, which the size assertion below then
// reports with the output.
std::string scan (const std::string& path)
{
    const auto command = "echo 'CLAP:" + path + "' | " + kScanner + " 2>/dev/null";
    std::string output;
    if (FILE* pipe = popen (command.c_str(), "r"))
    {
        char buffer[512];
        while (fgets (buffer, sizeof (buffer), pipe) != nullptr)
            output += buffer;
        pclose (pipe);
    }
    return output;
}

// Splits on '|' and keeps empty inner fields; an empty line yields no fields at all.
std::vector<std::string> fields (const std::string& line)
{
    std::vector<std::string> out;
    std::stringstream ss (line);
    std::string field;
    while (std::getline (ss, field, '|'))
        out.push_back (field);
    return out;
}
}

TEST (QtractorScanner, ListsBothPlugins)
{
    if (access (kScanner, X_OK) != 0)
        GTEST_SKIP() << "qtractor is not installed";

    // The scanner runs as a child of this process, so it inherits the temporary HOME set here.
    zqrtest::group::isolateUserSettings();

    struct Row { const char* path; const char* name; const char* params; };
    const Row rows[] = {
        { ZQR_SUM_CLAP, "ZQR Sum", "20:0" },
        { ZQR_SEND_CLAP, "ZQR Send", "9:0" },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        const auto output = scan (r.path);
        // Only the first line is checked; the leading number in f[4] equals the parameter count,
        // 20 for the Sum and 9 for the Send, matching the name lists in the plug-in tests.
        const auto line = output.substr (0, output.find ('\n'));
        const auto f = fields (line);
        ASSERT_GE (f.size(), 7u) << output;
        EXPECT_EQ (f[0], "CLAP");
        EXPECT_EQ (f[1], r.name);
        EXPECT_EQ (f[2], "2:2");
        EXPECT_EQ (f[3], "0:0");
        EXPECT_EQ (f[4], r.params);
        EXPECT_NE (f[5].find ("GUI"), std::string::npos) << f[5];
        EXPECT_EQ (f[6], r.path);
    }
}
