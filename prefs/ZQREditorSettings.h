#pragma once

#include "prefs/ZQRSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The settings pop-up menu and the preference operations behind it, shared by both editors.
//
// Typical use in an editor (which is a juce::Timer):
//
//     ZQREditorSettings settings { *this, *this, "sum", 1680, 1510 };   // a member
//     ...end of the constructor:
//     settings.applyAtStartUp();                       // reads prefs, sizes, starts the timer
//     tutorialVisible = settings.checkTutorialSeen (tutorialCard);
//     settingsButton.onClick = [this] { settings.showMenu (settingsButton); };
//     tutorialCard.onDismiss = [this] (bool remember) { settings.dismissTutorial (tutorialCard, remember); };
namespace zqrupdate
{
/** Item ids of the settings menu; their order in the menu is not their numeric order. */
enum SettingsMenuItem
{
    kMenuScale30 = 300, kMenuScale50 = 301, kMenuScale60 = 304, kMenuScale75 = 302, kMenuScale100 = 303,
    kMenuRefresh15 = 101, kMenuRefresh30 = 102, kMenuRefresh60 = 103,
    kMenuCheckForUpdates = 201,
    kMenuEmailSupport = 202
};

/** The maker's support address behind "Email ...". */
juce::String supportEmailAddress();

/** The menu for the given preferences: "UI size" and "Refresh rate" sub-menus with the current
    entries ticked, "Check for updates", a separator and "Email " + the support address. */
juce::PopupMenu buildSettingsMenu (const UiPrefs& prefs);

/** Editor size at a scale: each design dimension times scale, rounded to nearest, ties to even. */
juce::Rectangle<int> editorBoundsForScale (int designWidth, int designHeight, float scale);

/** Opens a "mailto:" for the support address in the desktop's mail handler. */
void openSupportEmail();

/** One editor's preferences and the operations of its settings menu. Keep it a member of the
    editor it was given: menu results arriving after the editor is gone are dropped. */
class ZQREditorSettings
{
public:
    ZQREditorSettings (juce::AudioProcessorEditor& editor, juce::Timer& editorTimer,
                       juce::String prefix, int designWidth, int designHeight);

    /** End of editor construction: loads the preferences (the global update flag taking
        precedence), makes the editor non-resizable, sizes it and starts its timer. */
    void applyAtStartUp();

    /** Stores the scale, resizes the editor and saves. */
    void setUiScale (float scale);

    /** Stores the rate, restarts the editor's timer at it and saves. */
    void setRefreshRate (int hz);

    /** Inverts the update-check flag and saves it globally and under the prefix. */
    void toggleCheckForUpdates();

    /** Shows the menu asynchronously under the given button. */
    void showMenu (juce::Component& settingsButton);

    /** What a menu result does; 0 and unknown ids do nothing. */
    void handleMenuResult (int itemId);

    /** Shows the quick-start card (brought to front, no focus) unless the user chose
        "Don't Show Again" for this prefix; hides it otherwise. Returns whether it is shown. */
    bool checkTutorialSeen (juce::Component& tutorialCard);

    /** Hides the card, remembering the choice for this prefix when asked. */
    void dismissTutorial (juce::Component& tutorialCard, bool remember);

    const UiPrefs& prefs() const noexcept { return uiPrefs; }
    const juce::String& prefix() const noexcept { return keyPrefix; }

private:
    void applySize();

    juce::AudioProcessorEditor& editor;
    juce::Timer& timer;
    const juce::String keyPrefix;
    const int designWidth, designHeight;
    UiPrefs uiPrefs;   // message thread

    JUCE_DECLARE_NON_COPYABLE (ZQREditorSettings)
};
} // namespace zqrupdate
