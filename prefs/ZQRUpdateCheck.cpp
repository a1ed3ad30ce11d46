#include "prefs/ZQRUpdateCheck.h"

#include <utility>

namespace zqrupdate
{
namespace
{
const char* const kProductionServer = "https://updates.corvanth.com";
const char* const kDownloadsPage = "https://www.corvanth.com/downloads/zqr";

std::mutex& serverLock()
{
    static std::mutex lock;
    return lock;
}

juce::String& serverOverride()
{
    static juce::String url;
    return url;
}

juce::String todayText()
{
    return juce::Time::getCurrentTime().formatted ("%Y-%m-%d");
}

bool checkIsDue (const juce::String& today)
{
    auto settings = openUserSettings();
    if (settings == nullptr)
        return false;

    const auto enabled = settings->getBoolValue ("checkForUpdates", settings->getBoolValue ("sum_checkForUpdates", true));
    return enabled && (settings->getValue ("lastVersionCheckDate") != today
                       || settings->getValue ("lastVersionCheckBuild") != kBuildVersion);
}

// Writes go to a freshly read file: the request can take seconds, and an editor may have
// saved other preferences meanwhile.
void storeResult (bool contacted, const juce::String& today, const VersionAnnouncement& announced)
{
    auto settings = openUserSettings();
    if (settings == nullptr)
        return;

    if (contacted)
    {
        settings->setValue ("lastVersionCheckDate", today);
        settings->setValue ("lastVersionCheckBuild", kBuildVersion);
    }

    if (isSafeWebUrl (announced.downloadUrl))
        settings->setValue ("latestKnownDownloadUrl", announced.downloadUrl);

    const auto latest = announced.latestVersion();
    if (latest.isNotEmpty())
    {
        const auto newer = isVersionNewer (latest, kBuildVersion);
        settings->setValue ("latestKnownVersion", newer ? latest : juce::String (kBuildVersion));
        updateState().updateAvailable = newer;
    }

    settings->saveIfNeeded();
}

void runCheck()
{
    auto& state = updateState();

    struct ClearRunningOnExit
    {
        UpdateState& s;
        ~ClearRunningOnExit()
        {
            const std::lock_guard<std::mutex> lock (s.stateLock);
            s.running = false;
            s.checkEnded.notify_all();
        }
    } clearRunning { state };

    const auto today = todayText();
    if (! checkIsDue (today) || state.cancelRequested)
        return;

    ZQRHttpFetch fetch;
    {
        const std::lock_guard<std::mutex> lock (state.streamLock);
        if (state.cancelRequested)
            return;
        state.activeStream = &fetch;
    }

    const auto reply = fetch.get (updateServerBaseUrl() + "/version.txt", kUpdateConnectTimeoutMs);

    {
        const std::lock_guard<std::mutex> lock (state.streamLock);
        if (state.activeStream == &fetch)
            state.activeStream = nullptr;
    }

    if (reply.ok)
        storeResult (true, today, parseVersionFile (reply.body));
}
} // namespace

UpdateState& updateState()
{
    // Leaked on purpose: a check thread may still be joinable when the process ends.
    static auto* state = new UpdateState();
    return *state;
}

__attribute__ ((weak)) bool updateCheckEnabledInThisBuild()
{
    return true;
}

void startUpdateCheck()
{
    if (! updateCheckEnabledInThisBuild())
        return;

    auto& state = updateState();
    const std::lock_guard<std::mutex> lock (state.stateLock);

    if (state.cancelling > 0 || state.running)
        return;

    if (state.thread.joinable())
        state.thread.join();   // finished: it cleared running as its last act
    releaseLibraryHold (state.threadHold);

    state.cancelRequested = false;
    state.running = true;
    state.threadHold = holdThisLibrary();
    state.thread = std::thread (runCheck);
}

void cancelPendingUpdateCheck()
{
    auto& state = updateState();
    std::unique_lock<std::mutex> lock (state.stateLock);
    ++state.cancelling;
    state.cancelRequested = true;

    {
        const std::lock_guard<std::mutex> streamLock (state.streamLock);
        if (state.activeStream != nullptr)
            state.activeStream->cancel();
    }

    // A cancelled check ends within moments, unless it is stuck below anything a cancel can
    // reach: libcurl waits for a name lookup that hangs before it lets go of a transfer. The
    // host's thread (removing a Sum, closing a project) never waits for that.
    std::thread finishing = std::move (state.thread);
    LibraryHold hold = std::exchange (state.threadHold, {});
    const bool ended = ! finishing.joinable()
                    || state.checkEnded.wait_for (lock, std::chrono::milliseconds (kCancelWaitMs),
                                                  [&state] { return ! state.running; });
    lock.unlock();

    // A thread left behind keeps its hold on this library for good, so it never runs code the
    // host has unloaded; without such a hold, waiting is the only safe choice.
    if (finishing.joinable() && ! ended && hold.assured)
        finishing.detach();
    else
    {
        if (finishing.joinable())
            finishing.join();
        releaseLibraryHold (hold);
    }

    lock.lock();
    --state.cancelling;
}

bool isUpdateCheckRunning()
{
    return updateState().running;
}

bool loadUpdateAvailable()
{
    auto settings = openUserSettings();
    if (settings == nullptr)
        return false;

    const auto newer = isVersionNewer (settings->getValue ("latestKnownVersion", kBuildVersion), kBuildVersion);
    updateState().updateAvailable = newer;
    return newer;
}

bool isUpdateAvailable()
{
    return updateState().updateAvailable;
}

juce::String defaultDownloadUrl()
{
    return kDownloadsPage;
}

juce::String loadDownloadUrl()
{
    if (auto settings = openUserSettings())
    {
        const auto url = settings->getValue ("latestKnownDownloadUrl");
        if (isSafeWebUrl (url))
            return url;
    }

    return defaultDownloadUrl();
}

void openDownloadsPage()
{
    juce::URL (loadDownloadUrl()).launchInDefaultBrowser();
}

juce::String updateServerBaseUrl()
{
    const std::lock_guard<std::mutex> lock (serverLock());
    return serverOverride().isNotEmpty() ? serverOverride() : juce::String (kProductionServer);
}

void setUpdateServerForTesting (const juce::String& baseUrl)
{
    const std::lock_guard<std::mutex> lock (serverLock());
    serverOverride() = baseUrl;
}
} // namespace zqrupdate
