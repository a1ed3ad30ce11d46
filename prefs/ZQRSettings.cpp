#include "prefs/ZQRSettings.h"

#include "prefs/ZQRSafeXml.h"

#include <cmath>
#include <cstdlib>

namespace zqrupdate
{
namespace
{
const juce::String kScaleKey ("_uiScale"), kRefreshKey ("_refreshHz"), kCheckKey ("_checkForUpdates"),
                   kTutorialKey ("_tutorialSeen"), kGlobalCheckKey ("checkForUpdates");
}

juce::PropertiesFile::Options zqrSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "ZQR";
    options.folderName = "ZQR";
    options.filenameSuffix = "settings";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

namespace
{
// A damaged or hand-edited file that JUCE's XML reader cannot safely parse counts as unreadable.
bool isSafeToParse (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.existsAsFile() || file.getSize() == 0)
        return true;
    return file.loadFileAsData (bytes) && isSafeXmlText (static_cast<const char*> (bytes.getData()), bytes.getSize());
}
} // namespace

std::unique_ptr<juce::PropertiesFile> openUserSettings()
{
    auto options = zqrSettingsOptions();
    if (! isSafeToParse (options.getDefaultFile()))
        return nullptr;
    // Every writer saves explicitly before closing, so the file must never arm JUCE's
    // deferred-save timer: the update check writes from its own thread, where a timer
    // firing on the message thread could meet an object that is already gone.
    options.millisecondsBeforeSaving = -1;

    auto file = std::make_unique<juce::PropertiesFile> (options);

    // An empty file holds no settings but is no reason to stop saving them.
    if (! file->isValidFile() && file->getFile().getSize() > 0)
        return nullptr;
    return file;
}

namespace
{
// A number of the hand-editable file, read with the C library: JUCE's own reader overflows an
// int on long digit runs. As JUCE, text that is no number reads as 0.
double numberOr (const juce::PropertiesFile& settings, const juce::String& key, double fallback)
{
    if (! settings.containsKey (key))
        return fallback;
    const auto text = settings.getValue (key).toStdString();
    char* end = nullptr;
    const double value = std::strtod (text.c_str(), &end);
    return end != text.c_str() ? value : 0.0;
}
} // namespace

UiPrefs loadUiPrefs (const juce::String& prefix, float defaultScale, int defaultHz, bool defaultCheck)
{
    UiPrefs prefs { defaultScale, defaultHz, defaultCheck };
    auto settings = openUserSettings();
    if (settings == nullptr)
        return prefs;

    const auto scale = numberOr (*settings, prefix + kScaleKey, defaultScale);
    prefs.uiScale = std::isfinite (scale) ? juce::jlimit (kMinUiScale, kMaxUiScale, (float) scale) : defaultScale;
    const auto hz = numberOr (*settings, prefix + kRefreshKey, defaultHz);
    prefs.refreshHz = std::isfinite (hz) ? (int) juce::jlimit ((double) kMinRefreshHz, (double) kMaxRefreshHz, hz)
                                         : kMinRefreshHz;
    prefs.checkForUpdates = settings->getBoolValue (prefix + kCheckKey, defaultCheck);
    return prefs;
}

void saveUiPrefs (const juce::String& prefix, const UiPrefs& prefs)
{
    auto settings = openUserSettings();
    if (settings == nullptr)
        return;

    // Rounded so that 0.6f is written as 0.6 rather than its binary expansion.
    settings->setValue (prefix + kScaleKey, std::round ((double) prefs.uiScale * 1.0e6) / 1.0e6);
    settings->setValue (prefix + kRefreshKey, prefs.refreshHz);
    settings->setValue (prefix + kCheckKey, prefs.checkForUpdates);
    settings->saveIfNeeded();
}

bool loadTutorialSeen (const juce::String& prefix)
{
    auto settings = openUserSettings();
    return settings != nullptr && settings->getBoolValue (prefix + kTutorialKey, false);
}

void saveTutorialSeen (const juce::String& prefix, bool seen)
{
    if (auto settings = openUserSettings())
    {
        settings->setValue (prefix + kTutorialKey, seen);
        settings->saveIfNeeded();
    }
}

bool loadCheckForUpdates (bool defaultValue)
{
    auto settings = openUserSettings();
    if (settings == nullptr)
        return defaultValue;

    const auto sumCopy = settings->getBoolValue ("sum" + kCheckKey, defaultValue);
    return settings->getBoolValue (kGlobalCheckKey, sumCopy);
}

void saveCheckForUpdates (bool enabled)
{
    if (auto settings = openUserSettings())
    {
        settings->setValue (kGlobalCheckKey, enabled);
        settings->saveIfNeeded();
    }
}
} // namespace zqrupdate
