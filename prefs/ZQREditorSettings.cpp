/*
 * Builds the settings pop-up menu from the current preferences and turns its results back into
 * changes to the editor's size, the editor's timer and the saved preferences. ZQREditorSettings
 * keeps one UiPrefs copy on the message thread; each setter updates that copy, applies it to the
 * editor or timer, then saves it under keyPrefix. applyAtStartUp has to run before showMenu,
 * because the menu's ticks are read from uiPrefs. The same tables both build the menu and map its
 * item ids back to values, so a new size or rate only needs an enum id and a table row.
 */
#include "prefs/ZQREditorSettings.h"

#include <cmath>

namespace zqrupdate
{
namespace
{
struct ScaleItem { int id; float scale; const char* text; };
constexpr ScaleItem kScaleItems[] = { { kMenuScale30, 0.3f, "30%" },  { kMenuScale50, 0.5f, "50%" },
                                      { kMenuScale60, 0.6f, "60%" },  { kMenuScale75, 0.75f, "75%" },
                                      { kMenuScale100, 1.0f, "100%" } };

struct RefreshItem { int id; int hz; const char* text; };
constexpr RefreshItem kRefreshItems[] = { { kMenuRefresh15, 15, "15 Hz" }, { kMenuRefresh30, 30, "30 Hz" },
                                          { kMenuRefresh60, 60, "60 Hz" } };
} // namespace

juce::String supportEmailAddress()
{
    return "support@corvanth.com";
}

juce::PopupMenu buildSettingsMenu (const UiPrefs& prefs)
{
    juce::PopupMenu size, refresh, menu;

    for (const auto& item : kScaleItems)
        size.addItem (item.id, item.text, true, std::abs (prefs.uiScale - item.scale) < 0.01f);

    for (const auto& item : kRefreshItems)
        refresh.addItem (item.id, item.text, true, prefs.refreshHz == item.hz);

    menu.addSubMenu ("UI size", size);
    menu.addSubMenu ("Refresh rate", refresh);
    menu.addItem (kMenuCheckForUpdates, "Check for updates", true, prefs.checkForUpdates);
    menu.addSeparator();
    menu.addItem (kMenuEmailSupport, "Email " + supportEmailAddress());
    return menu;
}

juce::Rectangle<int> editorBoundsForScale (int designWidth, int designHeight, float scale)
{
    // At scale 0.5, a 1680 x 1510 design gives 840 x 755.
    return { juce::roundToInt ((float) designWidth * scale), juce::roundToInt ((float) designHeight * scale) };
}

void openSupportEmail()
{
    juce::URL ("mailto:" + supportEmailAddress()).launchInDefaultBrowser();
}

ZQREditorSettings::ZQREditorSettings (juce::AudioProcessorEditor& e, juce::Timer& t,
                                      juce::String p, int w, int h)
    : editor (e), timer (t), keyPrefix (std::move (p)), designWidth (w), designHeight (h)
{
}

void ZQREditorSettings::applyAtStartUp()
{
    // The values passed here are 50% size, 15 Hz and update checks on, used as fallbacks for the
    // prefix.
    uiPrefs = loadUiPrefs (keyPrefix, 0.5f, 15, true);
    // The global update flag is read with the per-prefix value as its fallback, so it overrides
    // that value.
    uiPrefs.checkForUpdates = loadCheckForUpdates (uiPrefs.checkForUpdates);
    editor.setResizable (false, false);
    applySize();
    timer.startTimerHz (uiPrefs.refreshHz);
}

void ZQREditorSettings::applySize()
{
    const auto size = editorBoundsForScale (designWidth, designHeight, uiPrefs.uiScale);
    editor.setSize (size.getWidth(), size.getHeight());
}

void ZQREditorSettings::setUiScale (float scale)
{
    uiPrefs.uiScale = scale;
    applySize();
    saveUiPrefs (keyPrefix, uiPrefs);
}

void ZQREditorSettings::setRefreshRate (int hz)
{
    uiPrefs.refreshHz = hz;
    timer.stopTimer();
    timer.startTimerHz (hz);
    saveUiPrefs (keyPrefix, uiPrefs);
}

void ZQREditorSettings::toggleCheckForUpdates()
{
    uiPrefs.checkForUpdates = ! uiPrefs.checkForUpdates;
    saveCheckForUpdates (uiPrefs.checkForUpdates);
    saveUiPrefs (keyPrefix, uiPrefs);
}

void ZQREditorSettings::showMenu (juce::Component& settingsButton)
{
    // The menu answers later. If the editor, and with it this member, has been deleted by then,
    // alive reads null and the result is dropped instead of reaching a destroyed object.
    juce::Component::SafePointer<juce::Component> alive (&editor);

    buildSettingsMenu (uiPrefs).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&settingsButton),
                                               [this, alive] (int itemId)
                                               {
                                                   if (alive != nullptr)
                                                       handleMenuResult (itemId);
                                               });
}

void ZQREditorSettings::handleMenuResult (int itemId)
{
    // Only the first matching row acts. Id 0, which a dismissed menu returns, matches no row and
    // falls through to nothing.
    for (const auto& item : kScaleItems)
        if (item.id == itemId)
            return setUiScale (item.scale);

    for (const auto& item : kRefreshItems)
        if (item.id == itemId)
            return setRefreshRate (item.hz);

    if (itemId == kMenuCheckForUpdates)
        toggleCheckForUpdates();
    else if (itemId == kMenuEmailSupport)
        openSupportEmail();
}

bool ZQREditorSettings::checkTutorialSeen (juce::Component& tutorialCard)
{
    const bool show = ! loadTutorialSeen (keyPrefix);
    tutorialCard.setVisible (show);

    if (show)
        tutorialCard.toFront (false);

    editor.repaint();
    return show;
}

void ZQREditorSettings::dismissTutorial (juce::Component& tutorialCard, bool remember)
{
    tutorialCard.setVisible (false);

    // Without remember, the card is only hidden, and the next checkTutorialSeen shows it again.
    if (remember)
        saveTutorialSeen (keyPrefix, true);

    editor.repaint();
}
} // namespace zqrupdate
