// zqr-bridge: shows what the machine's audio bridge holds, without ever claiming or writing.
#include "RegionSnapshot.h"
#include "StatusFormat.h"
#include "ZQRVersion.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
// Gap between the two readings of a one-shot status, and the interval reported with them.
constexpr int kOneShotSampleMs = 250;
// Pause between refreshes under --watch, also reported as their sample interval.
constexpr int kWatchIntervalMs = 1000;

// Written only by the signal handler; volatile sig_atomic_t keeps that write and the loop's reads
// well defined.
volatile std::sig_atomic_t interrupted = 0;
void onInterrupt (int) { interrupted = 1; }

void printHelp (std::FILE* to)
{
    std::fprintf (to,
        "zqr-bridge - show what the ZQR audio bridge holds, without changing it\n"
        "\n"
        "Usage: zqr-bridge [status] [--json] [--watch] [--region NAME] [--colour auto|always|never]\n"
        "\n"
        "Shows every claimed slot of the ZQR audio bridge: role (Send, Sum, global), Bus,\n"
        "write position, live or idle, the claiming process, a Send's identity, reductions,\n"
        "Send-to-Sum weight and activity, a Sum's decoded settings, and per Bus the Sum in\n"
        "control, its Sends and warnings. The region is only read: no slot is claimed or written.\n"
        "\n"
        "  status         show the bridge once (the default command)\n"
        "  --json         one JSON object instead of text (with --watch: one object per line)\n"
        "  --watch        refresh once a second until interrupted (Ctrl-C)\n"
        "  --region NAME  shared-memory name to read (default %s)\n"
        "  --colour WHEN  colour Bus numbers: auto (a terminal whose TERM is not \"dumb\" and\n"
        "                 NO_COLOR not set), always or never\n"
        "  -h, --help     this text\n"
        "  --version      the ZQR version this tool belongs to\n"
        "\n"
        "Live or idle: a slot is live when its write position moved between two readings. A\n"
        "one-shot status reads the region twice, %d ms apart; --watch compares each refresh\n"
        "with the previous one, %d ms earlier (its first screen uses the %d ms pair).\n"
        "\n"
        "Exit status: 0 the region was read, 1 there is no region, 2 the region cannot be read\n"
        "or is too small (it is then never mapped), 64 bad arguments.\n",
        audiobridge::kRegionName, kOneShotSampleMs, kWatchIntervalMs, kOneShotSampleMs);
}

// Besides always and never, only auto reaches here, because main rejects other modes; auto needs
// stdout to be a terminal, TERM set and not "dumb", and NO_COLOR unset or empty.
bool wantColour (const std::string& mode)
{
    if (mode == "always")
        return true;
    if (mode == "never")
        return false;
    const char* term = std::getenv ("TERM");
    const char* noColour = std::getenv ("NO_COLOR");
    return ::isatty (STDOUT_FILENO) && term != nullptr && std::strcmp (term, "dumb") != 0
        && (noColour == nullptr || noColour[0] == '\0');
}

// 1000 ms takes twenty 50 ms steps; 130 ms takes 50, 50 and 30.
void sleepMs (int ms)
{
    // Short steps so that Ctrl-C ends a watch promptly.
    for (int waited = 0; waited < ms && ! interrupted; waited += 50)
        std::this_thread::sleep_for (std::chrono::milliseconds (std::min (50, ms - waited)));
}

// Clearing homes the cursor and erases the screen before each watch frame; the flush shows each
// frame at once even when stdout is a pipe. JSON gets a newline so that --watch gives one object
// per line.
void show (const zqrbridge::BridgeReport& report, bool json, bool colour, bool clearScreen)
{
    std::string text = json ? zqrbridge::formatJson (report) + "\n" : zqrbridge::formatText (report, colour);
    if (clearScreen)
        text = "\033[H\033[2J" + text;
    std::fputs (text.c_str(), stdout);
    std::fflush (stdout);
}
} // namespace

int main (int argc, char** argv)
{
    std::string region = audiobridge::kRegionName;
    std::string colourMode = "auto";
    bool json = false, watch = false;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // "status" is accepted anywhere and ignored, since it is the default command.
        if (arg == "status")
            continue;
        if (arg == "--json")
            json = true;
        else if (arg == "--watch")
            watch = true;
        else if ((arg == "--region" || arg == "--colour" || arg == "--color") && i + 1 < argc)
            (arg == "--region" ? region : colourMode) = argv[++i];
        else if (arg.rfind ("--region=", 0) == 0)
            region = arg.substr (9);
        else if (arg.rfind ("--colour=", 0) == 0 || arg.rfind ("--color=", 0) == 0)
            colourMode = arg.substr (arg.find ('=') + 1);
        else if (arg == "--version")
        {
            std::printf ("zqr-bridge %s\n", ZQR_VERSION_STRING);
            return 0;
        }
        else if (arg == "-h" || arg == "--help" || arg == "help")
        {
            printHelp (stdout);
            return 0;
        }
        else
        {
            std::fprintf (stderr, "zqr-bridge: unknown argument \"%s\"\n\n", arg.c_str());
            printHelp (stderr);
            return 64;
        }
    }
    // Checked after the loop so that a mode given by any spelling is validated once.
    if (colourMode != "auto" && colourMode != "always" && colourMode != "never")
    {
        std::fprintf (stderr, "zqr-bridge: --colour takes auto, always or never\n\n");
        printHelp (stderr);
        return 64;
    }
    // Shared-memory names begin with a slash, so one is prefixed when missing: "zqr" becomes
    // "/zqr" and an empty name "/".
    if (region.empty() || region[0] != '/')
        region = "/" + region;

    // JSON never carries colour escapes.
    const bool colour = ! json && wantColour (colourMode);

    auto before = zqrbridge::readRegion (region);
    // Only a readable region is read a second time; otherwise after is a copy of before and the
    // report carries the failure.
    if (before.state == zqrbridge::RegionState::ok)
        sleepMs (kOneShotSampleMs);
    auto after = before.state == zqrbridge::RegionState::ok ? zqrbridge::readRegion (region) : before;
    auto report = zqrbridge::buildReport (region, before, after, kOneShotSampleMs);

    if (! watch)
    {
        show (report, json, colour, false);
        return zqrbridge::exitCodeFor (report);
    }

    // Handlers are installed only for the watch loop; a one-shot status keeps the default signal
    // behaviour.
    std::signal (SIGINT, onInterrupt);
    std::signal (SIGTERM, onInterrupt);
    const bool clearScreen = ! json && ::isatty (STDOUT_FILENO);
    show (report, json, colour, clearScreen);
    while (! interrupted)
    {
        sleepMs (kWatchIntervalMs);
        // Checked again after the sleep so that an interrupt during it prints no further frame.
        if (interrupted)
            break;
        // The pair rolls forward: each frame compares with the previous reading, kWatchIntervalMs
        // earlier, while the first frame used the one-shot pair.
        before = after;
        after = zqrbridge::readRegion (region);
        show (zqrbridge::buildReport (region, before, after, kWatchIntervalMs), json, colour, clearScreen);
    }
    // A watch ends with status 0 whatever the region's state.
    return 0;
}
