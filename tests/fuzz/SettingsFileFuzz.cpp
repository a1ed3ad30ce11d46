// The settings file is shared by every instance and may be hand-edited or half-written by a
// crashed writer. Whatever it holds, loading never crashes, every value comes back usable
// (an editor can neither open at zero size nor stall its timer, and only a safe web address
// reaches the browser launcher), and what is saved reads back the same.

#include "FuzzSupport.h"
#include "prefs/ZQRSettings.h"
#include "prefs/ZQRUpdateCheck.h"

namespace
{
juce::File settingsFile;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    zqrfuzz::usePrivateHome ("settings");
    zqrupdate::setUpdateServerForTesting ("http://127.0.0.1:9");
    settingsFile = zqrupdate::zqrSettingsOptions().getDefaultFile();
    settingsFile.getParentDirectory().createDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace zqrupdate;

    if (! settingsFile.replaceWithData (data, size))
        zqrfuzz::fail ("could not write the settings file");

    for (const char* prefix : { "sum", "send" })
    {
        const auto prefs = loadUiPrefs (prefix);
        if (! std::isfinite (prefs.uiScale) || prefs.uiScale < kMinUiScale || prefs.uiScale > kMaxUiScale)
            zqrfuzz::fail ("unusable interface scale");
        if (prefs.refreshHz < kMinRefreshHz || prefs.refreshHz > kMaxRefreshHz)
            zqrfuzz::fail ("unusable refresh rate");
        (void) loadTutorialSeen (prefix);

        // A file that opens at all keeps what is saved into it.
        if (openUserSettings() != nullptr)
        {
            saveUiPrefs (prefix, prefs);
            const auto again = loadUiPrefs (prefix);
            if (std::abs (again.uiScale - prefs.uiScale) > 1.0e-5f || again.refreshHz != prefs.refreshHz
                || again.checkForUpdates != prefs.checkForUpdates)
                zqrfuzz::fail ("saved preferences read back differently");
        }
    }

    (void) loadCheckForUpdates (true);
    (void) loadUpdateAvailable();
    const auto url = loadDownloadUrl();
    if (url != defaultDownloadUrl() && ! isSafeWebUrl (url))
        zqrfuzz::fail ("an unsafe downloads address was returned");
    return 0;
}
