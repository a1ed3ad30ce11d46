#pragma once

#include "prefs/ZQRHttpFetch.h"
#include "prefs/ZQRKeepLoaded.h"
#include "prefs/ZQRSettings.h"
#include "prefs/ZQRVersionFile.h"

#include <condition_variable>
#include <mutex>
#include <thread>

// The background check for a newer published version, at most once per local date and
// build, and the cached answer that both editors show as an "Update Available" button.
//
// Cached in the settings file: "lastVersionCheckDate", "lastVersionCheckBuild",
// "latestKnownVersion" (default kBuildVersion) and "latestKnownDownloadUrl".
//
// In the Send plug-in startUpdateCheck() does nothing: a Send only shows what a Sum has cached.
namespace zqrupdate
{
/** Whether this build may contact the update server. This library defines it weakly as
    true; the Send plug-in's entry defines it as false. One library serves both builds, so
    a binary that holds a Sum and a Send (tests, tools) never links two copies of it. */
bool updateCheckEnabledInThisBuild();

/** Process-wide state of the check; created on first use and never freed. */
struct UpdateState
{
    std::mutex stateLock;              // orders start against cancel; guards the thread handle
    std::mutex streamLock;             // guards activeStream
    std::condition_variable checkEnded; // signalled (under stateLock) when a check thread clears running
    std::atomic<bool> running { false };
    std::atomic<bool> updateAvailable { false };
    std::atomic<bool> cancelRequested { false };
    int cancelling = 0;                // cancels currently joining; no start meanwhile (stateLock)
    ZQRHttpFetch* activeStream = nullptr;
    std::thread thread;
    LibraryHold threadHold;            // keeps this library loaded for `thread` until it is joined
};

UpdateState& updateState();

/** Starts the check on its own thread unless one is running or being cancelled.
    The Sum processor calls it at the start of its first prepareToPlay. */
void startUpdateCheck();

/** Aborts a running check (including a blocking connect) and joins its thread, waiting at
    most kCancelWaitMs: a check stuck where it cannot be interrupted (a name lookup that
    hangs) is left to end on its own, with this library kept loaded until the process ends.
    The Sum processor calls it first thing in its destructor, on the host's main thread. */
void cancelPendingUpdateCheck();

/** How long a cancel waits for the check thread to end before leaving it behind. */
constexpr int kCancelWaitMs = 50;

/** True while a check thread has been started and has not finished. */
bool isUpdateCheckRunning();

/** Reads "latestKnownVersion", sets the process flag from it and returns it. */
bool loadUpdateAvailable();

/** The process flag, for an editor's timer. */
bool isUpdateAvailable();

/** The cached downloads page when it is a safe http(s) address, else defaultDownloadUrl(). */
juce::String loadDownloadUrl();

/** Opens loadDownloadUrl() in the desktop's browser. */
void openDownloadsPage();

/** The maker's downloads page. */
juce::String defaultDownloadUrl();

/** Scheme and host the version file "/version.txt" is fetched from (HTTPS in production). */
juce::String updateServerBaseUrl();

/** Points the check at another server, e.g. "http://127.0.0.1:port"; "" restores production. */
void setUpdateServerForTesting (const juce::String& baseUrl);

/** Connection timeout of a check. */
constexpr int kUpdateConnectTimeoutMs = 3000;

/** Texts of the editors' update button. */
inline const char* const kUpdateButtonText = "Update Available";
inline const char* const kUpdateButtonTooltip = "A new version of ZQR is available. Click to go to the downloads page.";
} // namespace zqrupdate
