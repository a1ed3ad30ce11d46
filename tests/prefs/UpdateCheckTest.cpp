/*
 * Tests version comparison, version-file parsing, download address filtering, and the background
 * update check against a LoopbackHttpServer. The UpdateCheck fixture points the check at its
 * server in SetUp and cancels it in TearDown, and runCheck starts a check and polls until it ends
 * or 10 s pass. Each fixture test gets a fresh TempHome, so a check is due at its start and the
 * settings file shows only what checks stored.
 */
#include "LoopbackHttpServer.h"
#include "TempHome.h"
#include "prefs/ZQRUpdateCheck.h"

#include <gtest/gtest.h>

using namespace zqrupdate;

TEST (VersionCompare, IsVersionNewer)
{
    struct Case { const char* candidate; const char* current; bool newer; };
    const Case cases[] = {
        { "1.4",     "1.3.1", true },
        { "1.3.1",   "1.3.1", false },
        { "1.3.1.0", "1.3.1", true },
        { "1.3",     "1.3.1", false },
        { "",        "1.3.1", false },
        { "",        "",      false },
        { "2",       "1.9.9", true },
        { "1.10",    "1.9",   true },
        { "1.3.2",   "1.4",   false },
        { "1.3.1",   "",      true },
        { "1.x",     "1.0",   false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isVersionNewer (c.candidate, c.current), c.newer) << c.candidate << " vs " << c.current;
}

TEST (VersionFile, Parsing)
{
    struct Case { const char* text; const char* latest; const char* url; };
    // The "ZQR-linux" line beats "ZQR" in either order and a later duplicate wins, as 1.5 over
    // 1.4. A leading space or other letter case voids a line, an empty platform value falls back
    // to the general line, and spaces and CR around values are trimmed.
    const Case cases[] = {
        { "ZQR: 1.4.0\nZQR-linux: 1.3.1\n",                 "1.3.1", "" },
        { "ZQR-linux: 1.3.1\nZQR: 1.4.0\n",                 "1.3.1", "" },
        { "ZQR:1.4.0\r\ndownload-ZQR:  https://a.example/dl \r\n", "1.4.0", "https://a.example/dl" },
        { "ZQR: 1.4\nZQR: 1.5\n",                           "1.5",   "" },
        { " ZQR: 2.0\nzqr: 2.0\nZQR-Linux: 2.0\n",          "",      "" },
        { " download-ZQR: https://a.example/dl\n",          "",      "" },
        { "ZQR-linux:\nZQR: 1.6\n",                         "1.6",   "" },
        { "<html>not found</html>",                         "",      "" },
        { "",                                               "",      "" },
    };
    for (const auto& c : cases)
    {
        const auto announced = parseVersionFile (c.text);
        EXPECT_EQ (announced.latestVersion(), c.latest) << c.text;
        EXPECT_EQ (announced.downloadUrl, c.url) << c.text;
    }
}

TEST (VersionFile, OnlySafeWebAddressesAreAccepted)
{
    struct Case { const char* url; bool safe; };
    // Only http or https, in any case, followed by "://" and a non-empty rest pass; spaces,
    // quotes, backslashes, backticks and "$(" are refused.
    const Case cases[] = {
        { "https://www.example.org/downloads/zqr", true },
        { "HTTP://Example.org/a?b=c&d=e#f",        true },
        { "https://example.org/%20x",              true },
        { "https://",                              false },
        { "httpx://example.org",                   false },
        { "http:example.org",                      false },
        { "ftp://example.org",                     false },
        { "file:///etc/passwd",                    false },
        { "javascript:alert(1)",                   false },
        { "https://example.org/$(touch /tmp/x)",   false },
        { "https://example.org/\"; rm -rf ~; \"",  false },
        { "https://example.org/`id`",              false },
        { "https://example.org/a b",               false },
        { "https://example.org/\\x",               false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isSafeWebUrl (c.url), c.safe) << c.url;

    // Long enough for any real download page, and no longer.
    const juce::String base ("https://example.org/");
    // The limit counts the whole address: 2048 characters pass, 2049 fail.
    EXPECT_TRUE (isSafeWebUrl (base + juce::String::repeatedString ("a", 2048 - base.length())));
    EXPECT_FALSE (isSafeWebUrl (base + juce::String::repeatedString ("a", 2049 - base.length())));
}

class UpdateCheck : public ::testing::Test
{
protected:
    // Members are constructed before SetUp runs, so the server's port is already known.
    void SetUp() override { setUpdateServerForTesting (server.baseUrl()); }

    void TearDown() override
    {
        // Cancelling first means no check thread still uses the server when the fixture's members
        // are destroyed.
        cancelPendingUpdateCheck();
        setUpdateServerForTesting ({});
    }

    void runCheck()
    {
        startUpdateCheck();
        const auto end = juce::Time::getMillisecondCounter() + 10000;
        while (isUpdateCheckRunning() && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (2);
        // Fails the test if the check is still running after the 10 s wait.
        ASSERT_FALSE (isUpdateCheckRunning());
    }

    // Same form as the stored lastVersionCheckDate, e.g. "2024-03-05".
    static juce::String today() { return juce::Time::getCurrentTime().formatted ("%Y-%m-%d"); }

    TempHome home;
    LoopbackHttpServer server;
};

TEST_F (UpdateCheck, NewerVersionIsFetchedCachedAndThrottledPerDayAndBuild)
{
    server.setReply (200, "ZQR: 1.4.0\ndownload-ZQR: https://www.example.org/zqr\n");

    runCheck();
    EXPECT_EQ (server.requestCount(), 1);
    EXPECT_EQ (server.lastRequestLine(), "GET /version.txt HTTP/1.1");
    EXPECT_EQ (home.storedValue ("lastVersionCheckDate"), today());
    // The build's own version is 1.3.1, the value this test expects the check to record.
    EXPECT_EQ (home.storedValue ("lastVersionCheckBuild"), "1.3.1");
    EXPECT_EQ (home.storedValue ("latestKnownVersion"), "1.4.0");
    EXPECT_TRUE (isUpdateAvailable());
    EXPECT_TRUE (loadUpdateAvailable());
    EXPECT_EQ (loadDownloadUrl(), "https://www.example.org/zqr");

    runCheck();
    EXPECT_EQ (server.requestCount(), 1) << "same date and build: not due";

    juce::StringPairArray values;
    values.set ("lastVersionCheckDate", today());
    values.set ("lastVersionCheckBuild", "1.2.0");
    // writeSettings replaces the whole file, so only these two keys remain and the cached version
    // is gone.
    home.writeSettings (values);
    runCheck();
    EXPECT_EQ (server.requestCount(), 2) << "a new build checks again the same day";

    values.set ("lastVersionCheckDate", "2001-01-01");
    values.set ("lastVersionCheckBuild", "1.3.1");
    home.writeSettings (values);
    runCheck();
    EXPECT_EQ (server.requestCount(), 3) << "a new date checks again";
}

TEST_F (UpdateCheck, DisabledCheckMakesNoRequest)
{
    struct Case { const char* global; const char* sumCopy; int requests; };
    // Either flag at "0" disables the check when no global key overrides it, and the global key
    // beats the "sum" copy. The server's count runs on across cases, so expected accumulates, and
    // writeSettings drops the stored date so each case is due.
    const Case cases[] = {
        { "0", nullptr, 0 },
        { nullptr, "0", 0 },
        { "0", "1",     0 },
        { "1", "0",     1 },
    };
    server.setReply (200, "ZQR: 1.3.1\n");

    int expected = 0;
    for (const auto& c : cases)
    {
        juce::StringPairArray values;
        if (c.global != nullptr)  values.set ("checkForUpdates", c.global);
        if (c.sumCopy != nullptr) values.set ("sum_checkForUpdates", c.sumCopy);
        home.writeSettings (values);

        runCheck();
        expected += c.requests;
        EXPECT_EQ (server.requestCount(), expected) << (c.global ? c.global : "-") << "/" << (c.sumCopy ? c.sumCopy : "-");
    }
}

TEST_F (UpdateCheck, PlatformLineBeatsTheGeneralOne)
{
    juce::StringPairArray values;
    // The cached 1.4.0 is newer than build 1.3.1, so an update shows before the check runs.
    values.set ("latestKnownVersion", "1.4.0");
    home.writeSettings (values);
    EXPECT_TRUE (loadUpdateAvailable());

    server.setReply (200, "ZQR: 1.4.0\nZQR-linux: 1.3.1\n");
    runCheck();

    // The platform line's 1.3.1 replaces the cache; equal to the build, it is no longer an update.
    EXPECT_EQ (home.storedValue ("latestKnownVersion"), "1.3.1");
    EXPECT_FALSE (isUpdateAvailable());
    EXPECT_FALSE (loadUpdateAvailable());
}

TEST_F (UpdateCheck, DownloadAddressIsStoredOnlyWhenItIsASafeWebAddress)
{
    struct Case { const char* body; const char* expectedUrl; };
    const Case cases[] = {
        { "download-ZQR: HTTPS://Mirror.example.org/zqr\n",   "HTTPS://Mirror.example.org/zqr" },
        { " download-ZQR: https://other.example.org/zqr\n",   nullptr },
        { "download-ZQR: ftp://mirror.example.org/zqr\n",     nullptr },
        { "download-ZQR: httpfoo\n",                          nullptr },
        { "download-ZQR: https://x.example.org/$(id)\n",      nullptr },
    };

    for (const auto& c : cases)
    {
        // While caseHome lives it owns HOME, so the check writes there and the fixture's file
        // keeps no date; its destructor hands HOME back.
        TempHome caseHome;
        server.setReply (200, c.body);
        runCheck();

        EXPECT_EQ (home.storedValue ("lastVersionCheckDate"), "<absent>");
        EXPECT_EQ (caseHome.storedValue ("lastVersionCheckDate"), today()) << c.body;
        EXPECT_EQ (loadDownloadUrl(), c.expectedUrl != nullptr ? juce::String (c.expectedUrl) : defaultDownloadUrl()) << c.body;
    }
}

TEST_F (UpdateCheck, HandEditedUnsafeDownloadAddressFallsBackToTheDefaultPage)
{
    juce::StringPairArray values;
    values.set ("latestKnownDownloadUrl", "javascript:alert(1)");
    home.writeSettings (values);
    EXPECT_EQ (loadDownloadUrl(), defaultDownloadUrl());
    // The fallback page itself uses https.
    EXPECT_TRUE (defaultDownloadUrl().startsWith ("https://"));
}

TEST_F (UpdateCheck, AnswerWithoutVersionLinesStillCountsAsTheDaysCheck)
{
    juce::StringPairArray values;
    values.set ("latestKnownVersion", "2.0");
    home.writeSettings (values);
    EXPECT_TRUE (loadUpdateAvailable());

    server.setReply (200, "nothing to see\n");
    runCheck();

    EXPECT_EQ (home.storedValue ("lastVersionCheckDate"), today());
    // An answer without version lines still sets the day's date but keeps the cached version, so
    // the update still shows.
    EXPECT_EQ (home.storedValue ("latestKnownVersion"), "2.0");
    EXPECT_TRUE (isUpdateAvailable());
}

TEST_F (UpdateCheck, FailedContactStoresNothing)
{
    server.setReply (500, "ZQR: 9.0\n");
    runCheck();
    EXPECT_EQ (server.requestCount(), 1);
    // An error status stores no date, so the check stays due.
    EXPECT_FALSE (home.settingsFile().exists()) << "an error status is no answer";

    {
        LoopbackHttpServer closed;
        setUpdateServerForTesting (closed.baseUrl());
    }   // the port is closed again: the connection is refused
    runCheck();
    EXPECT_FALSE (home.settingsFile().exists());

    setUpdateServerForTesting (server.baseUrl());
    server.setReply (200, "ZQR: 9.0\n");
    runCheck();
    // Since nothing was stored, the check is still due and reaches the server.
    EXPECT_EQ (home.storedValue ("latestKnownVersion"), "9.0") << "the next start tries again";
}

TEST_F (UpdateCheck, CancelAbortsAServerThatNeverAnswers)
{
    server.setNeverAnswer (true);
    startUpdateCheck();
    ASSERT_TRUE (server.waitForRequests (1, 5000));
    EXPECT_TRUE (isUpdateCheckRunning());

    const auto started = juce::Time::getMillisecondCounterHiRes();
    cancelPendingUpdateCheck();
    const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - started;

    // Cancel must end the held connection itself instead of waiting for a timeout.
    EXPECT_LT (elapsedMs, 500.0) << "the 3 s connection timeout must not be what ends it";
    EXPECT_FALSE (isUpdateCheckRunning());
    // A cancelled check stores nothing.
    EXPECT_FALSE (home.settingsFile().exists());

    // A cancel leaves the next start free to run.
    server.setNeverAnswer (false);
    server.setReply (200, "ZQR: 1.3.1\n");
    runCheck();
    // Two requests: the held one, then this run's.
    EXPECT_EQ (server.requestCount(), 2);
    EXPECT_EQ (home.storedValue ("latestKnownVersion"), "1.3.1");
}

TEST_F (UpdateCheck, StartWhileRunningStartsNoSecondCheck)
{
    server.setNeverAnswer (true);
    startUpdateCheck();
    ASSERT_TRUE (server.waitForRequests (1, 5000));
    // A second start while the first check hangs must not open another request.
    startUpdateCheck();
    // Leaves a second request time to arrive if one had been sent.
    juce::Thread::sleep (100);
    EXPECT_EQ (server.requestCount(), 1);
    cancelPendingUpdateCheck();
    EXPECT_FALSE (isUpdateCheckRunning());
}

TEST_F (UpdateCheck, CancelWithNothingRunningReturns)
{
    cancelPendingUpdateCheck();
    // Cancelling twice with no check running returns and leaves nothing running.
    cancelPendingUpdateCheck();
    EXPECT_FALSE (isUpdateCheckRunning());
}
