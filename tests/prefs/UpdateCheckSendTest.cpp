/*
 * Builds the check with updateCheckEnabledInThisBuild returning false, as the Send plug-in does:
 * start then sends nothing, stays not running and writes no file, while a cached latest version on
 * disk is still reported.
 */
#include "LoopbackHttpServer.h"
#include "TempHome.h"
#include "prefs/ZQRUpdateCheck.h"

#include <gtest/gtest.h>

using namespace zqrupdate;

// The Send plug-in's build: its entry switches the check off exactly like this.
bool zqrupdate::updateCheckEnabledInThisBuild()
{
    return false;
}

TEST (SendBuildUpdateCheck, StartDoesNothingButTheCachedAnswerIsShown)
{
    TempHome home;
    LoopbackHttpServer server;
    server.setReply (200, "ZQR: 9.0\n");
    setUpdateServerForTesting (server.baseUrl());

    startUpdateCheck();
    EXPECT_FALSE (isUpdateCheckRunning());
    // Gives any stray request time to reach the server before the count is read.
    juce::Thread::sleep (200);
    EXPECT_EQ (server.requestCount(), 0);
    EXPECT_FALSE (home.settingsFile().exists());

    juce::StringPairArray values;
    values.set ("latestKnownVersion", "2.0");
    home.writeSettings (values);
    EXPECT_TRUE (loadUpdateAvailable());
    EXPECT_TRUE (isUpdateAvailable());

    cancelPendingUpdateCheck();
    setUpdateServerForTesting ({});
}
