/*
 * Tests the preference store: per-prefix UI settings and tutorial flag, and a global update-check
 * flag, all kept in one settings file under the HOME that TempHome redirects. Each test makes a
 * fresh home, so no file exists at its start. Some tests write the file by hand with writeSettings
 * to check clamping, key precedence and handling of damaged files, and read raw stored text back
 * with storedValue.
 */
#include "TempHome.h"
#include "prefs/ZQRSettings.h"

#include <gtest/gtest.h>

using namespace zqrupdate;

TEST (SettingsStore, NoFileGivesDefaultsAndLoadingCreatesNothing)
{
    TempHome home;

    // With no file, prefix "sum" yields the defaults 0.5, 15 and true.
    const auto prefs = loadUiPrefs ("sum");
    EXPECT_FLOAT_EQ (prefs.uiScale, 0.5f);
    EXPECT_EQ (prefs.refreshHz, 15);
    EXPECT_TRUE (prefs.checkForUpdates);
    EXPECT_FALSE (loadTutorialSeen ("sum"));
    // With no stored key, whichever default is passed comes back.
    EXPECT_TRUE (loadCheckForUpdates (true));
    EXPECT_FALSE (loadCheckForUpdates (false));
    EXPECT_FALSE (home.settingsFile().exists());
}

TEST (SettingsStore, OptionsPlaceTheFileInTheHomeFolder)
{
    TempHome home;
    EXPECT_EQ (zqrSettingsOptions().getDefaultFile(), home.settingsFile());
}

TEST (SettingsStore, UiPrefsRoundTripPerPrefixAndKeepAnOffMenuScale)
{
    TempHome home;
    // Stored keys carry the prefix and an underscore; booleans are stored as "0" or "1".
    saveUiPrefs ("sum", { 0.8f, 30, false });

    EXPECT_EQ (home.storedValue ("sum_uiScale").getFloatValue(), 0.8f);
    EXPECT_EQ (home.storedValue ("sum_refreshHz"), "30");
    EXPECT_EQ (home.storedValue ("sum_checkForUpdates"), "0");

    const auto sum = loadUiPrefs ("sum");
    EXPECT_FLOAT_EQ (sum.uiScale, 0.8f);
    EXPECT_EQ (sum.refreshHz, 30);
    EXPECT_FALSE (sum.checkForUpdates);

    // Nothing was saved under "send", so the defaults passed here come back untouched by the "sum"
    // values.
    const auto send = loadUiPrefs ("send", 0.5f, 15, true);
    EXPECT_FLOAT_EQ (send.uiScale, 0.5f);
    EXPECT_EQ (send.refreshHz, 15);
    EXPECT_TRUE (send.checkForUpdates);
}

TEST (SettingsStore, HandEditedValuesAreBroughtIntoRange)
{
    struct Case { const char* scale; const char* hz; float expectedScale; int expectedHz; };
    // Zero and negatives clamp to the minimum and large values to the maximum; nan and an
    // overflowing 1e999 fall back to the 0.5 default. The last scale is 1e-36 times 1e36, read as
    // 1.0, and hz digit runs too long for an int still clamp by sign.
    const Case cases[] = {
        { "0.8",  "30",    0.8f,        30 },
        { "0",    "0",     kMinUiScale, kMinRefreshHz },
        { "-1",   "-5",    kMinUiScale, kMinRefreshHz },
        { "40",   "10000", kMaxUiScale, kMaxRefreshHz },
        { "nan",  "15",    0.5f,        15 },
        { "1e999","15",    0.5f,        15 },
        // Digit runs longer than an int holds.
        { "1e3088888888888", "99999999999999999999", 0.5f, kMaxRefreshHz },
        { "0.000000000000000000000000000000000001e36", "-99999999999999999999", 1.0f, kMinRefreshHz },
    };

    for (const auto& c : cases)
    {
        // A fresh home per case, so no earlier case's file is read.
        TempHome home;
        juce::StringPairArray values;
        values.set ("send_uiScale", c.scale);
        values.set ("send_refreshHz", c.hz);
        home.writeSettings (values);

        const auto prefs = loadUiPrefs ("send");
        EXPECT_FLOAT_EQ (prefs.uiScale, c.expectedScale) << c.scale;
        EXPECT_EQ (prefs.refreshHz, c.expectedHz) << c.hz;
    }
}

TEST (SettingsStore, GlobalUpdateFlagTakesPrecedenceOverTheSumCopy)
{
    struct Case { const char* sumCopy; const char* global; bool defaultValue; bool expected; };
    // Expected rule: the global key wins when present, else the "sum" copy, else the passed
    // default.
    const Case cases[] = {
        { nullptr, nullptr, true,  true },
        { nullptr, nullptr, false, false },
        { "0",     nullptr, true,  false },
        { "1",     nullptr, false, true },
        { "0",     "1",     true,  true },
        { "1",     "0",     true,  false },
        { nullptr, "0",     true,  false },
    };

    for (const auto& c : cases)
    {
        TempHome home;
        juce::StringPairArray values;
        if (c.sumCopy != nullptr) values.set ("sum_checkForUpdates", c.sumCopy);
        if (c.global != nullptr)  values.set ("checkForUpdates", c.global);
        home.writeSettings (values);

        EXPECT_EQ (loadCheckForUpdates (c.defaultValue), c.expected)
            << "sum copy " << (c.sumCopy ? c.sumCopy : "-") << ", global " << (c.global ? c.global : "-");
    }
}

TEST (SettingsStore, SavingTheGlobalFlagWritesOnlyThatKey)
{
    TempHome home;
    saveCheckForUpdates (false);
    EXPECT_EQ (home.storedValue ("checkForUpdates"), "0");
    EXPECT_EQ (home.storedValue ("sum_checkForUpdates"), "<absent>");
    EXPECT_FALSE (loadCheckForUpdates (true));
}

TEST (SettingsStore, TutorialFlagIsKeptPerPrefix)
{
    TempHome home;
    saveTutorialSeen ("send", true);
    EXPECT_TRUE (loadTutorialSeen ("send"));
    EXPECT_FALSE (loadTutorialSeen ("sum"));

    saveTutorialSeen ("send", false);
    EXPECT_FALSE (loadTutorialSeen ("send"));
}

// Each save must merge into the existing file, or a later writer would drop the earlier keys
// checked below.
TEST (SettingsStore, WritersKeepEachOthersKeys)
{
    TempHome home;
    saveUiPrefs ("sum", { 0.75f, 60, true });
    saveTutorialSeen ("sum", true);
    saveCheckForUpdates (false);
    saveUiPrefs ("send", { 0.3f, 30, false });

    EXPECT_FLOAT_EQ (loadUiPrefs ("sum").uiScale, 0.75f);
    EXPECT_TRUE (loadTutorialSeen ("sum"));
    EXPECT_FALSE (loadCheckForUpdates (true));
    EXPECT_EQ (loadUiPrefs ("send").refreshHz, 30);
}

TEST (SettingsStore, UnreadableFileGivesDefaultsAndIsNotOverwritten)
{
    TempHome home;
    home.settingsFile().getParentDirectory().createDirectory();
    // The XML is cut off before its closing tags, so it cannot be parsed.
    home.settingsFile().replaceWithText ("<PROPERTIES><VALUE name=\"sum_uiScale\" val=\"0.8\"");

    EXPECT_FLOAT_EQ (loadUiPrefs ("sum").uiScale, 0.5f);
    saveUiPrefs ("sum", { 1.0f, 60, true });
    saveTutorialSeen ("sum", true);
    // The file is byte-for-byte unchanged: saves into a file that exists but cannot be read write
    // nothing.
    EXPECT_EQ (home.settingsFile().loadFileAsString(), "<PROPERTIES><VALUE name=\"sum_uiScale\" val=\"0.8\"");
}

// A zero-byte file (left by a full disk or a crash mid-write) holds nothing to keep: the
// preferences are saved into it, and read back, as if there were no file.
TEST (SettingsStore, EmptyFileIsSavedInto)
{
    TempHome home;
    home.settingsFile().getParentDirectory().createDirectory();
    // create makes a zero-byte file, checked by the size assertion next.
    ASSERT_TRUE (home.settingsFile().create());
    ASSERT_EQ (home.settingsFile().getSize(), 0);

    EXPECT_FLOAT_EQ (loadUiPrefs ("sum").uiScale, 0.5f);
    saveUiPrefs ("sum", { 1.0f, 60, true });
    saveTutorialSeen ("send", true);

    EXPECT_EQ (home.storedValue ("sum_refreshHz"), "60");
    EXPECT_FLOAT_EQ (loadUiPrefs ("sum").uiScale, 1.0f);
    EXPECT_TRUE (loadTutorialSeen ("send"));
}
