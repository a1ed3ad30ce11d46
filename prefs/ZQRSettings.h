#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The per-user settings file "~/ZQR/ZQR.settings", shared by every instance of both
// plug-ins. There is no in-memory cache and no lock: each call opens the file, reads the
// whole of it, writes and saves if it changes something, and closes it again, so the last
// writer wins. Every function may be called from any thread.
namespace zqrupdate
{
/** One editor's interface preferences. */
struct UiPrefs
{
    float uiScale = 0.5f;         // 1.0 = the editor's design size
    int refreshHz = 15;           // editor timer rate
    bool checkForUpdates = true;  // background update check allowed
};

/** Where and how the settings file is stored (application "ZQR", folder "ZQR", suffix "settings", XML). */
juce::PropertiesFile::Options zqrSettingsOptions();

/** Opens the user settings, or returns nullptr when the file cannot be read. */
std::unique_ptr<juce::PropertiesFile> openUserSettings();

/** Reads prefix + "_uiScale", "_refreshHz" and "_checkForUpdates". A scale or rate that a
    hand-edited file makes unusable (not finite, or outside the ranges below) is brought back
    into range so that an editor can never open at zero size or stall its timer. */
UiPrefs loadUiPrefs (const juce::String& prefix, float defaultScale = 0.5f, int defaultHz = 15, bool defaultCheck = true);
void saveUiPrefs (const juce::String& prefix, const UiPrefs& prefs);

constexpr float kMinUiScale = 0.25f, kMaxUiScale = 2.0f;
constexpr int kMinRefreshHz = 1, kMaxRefreshHz = 120;

/** prefix + "_tutorialSeen": the user chose "Don't Show Again" on the quick-start card. */
bool loadTutorialSeen (const juce::String& prefix);
void saveTutorialSeen (const juce::String& prefix, bool seen);

/** The global update-check flag "checkForUpdates", falling back to "sum_checkForUpdates",
    then to defaultValue. */
bool loadCheckForUpdates (bool defaultValue);
void saveCheckForUpdates (bool enabled);
} // namespace zqrupdate
