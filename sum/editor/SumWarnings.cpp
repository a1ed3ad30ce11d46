/*
 * Decides when the two placement warnings are due and builds and opens their boxes.
 * SumWarningWatch::tick is fed once per editor tick: Wrong Track is due on the first tick its
 * input is active, Two Sums only once the condition has lasted longer than kTwoSumsDelayMs. Each
 * flag clears when its condition ends, so a new episode warns again. showTwoSumsBox places the box
 * inside its parent and hands ownership to the modal state.
 */
#include "sum/editor/SumWarnings.h"

namespace sumwarnings
{
SumWarningWatch::Due SumWarningWatch::tick (bool ownInputActive, bool otherSumOnBus, juce::uint32 nowMs)
{
    Due due;

    if (ownInputActive)
    {
        // Shown flag and due flag are set together, so the warning fires only on the first active
        // tick.
        if (! wrongShown)
            wrongShown = due.wrongTrack = true;
    }
    else
    {
        wrongShown = false;
    }

    if (otherSumOnBus)
    {
        if (twoSinceMs == 0)
            twoSinceMs = nowMs != 0 ? nowMs : 1u;   // 0 is reserved for "idle"
        else if (! twoShown && (juce::uint32) (nowMs - twoSinceMs) > kTwoSumsDelayMs)
            twoShown = due.twoSums = true;
    }
    else
    {
        twoSinceMs = 0;
        twoShown = false;
    }

    return due;
}

juce::String TwoSumsWarning::title() const
{
    return "ZQR Sum: Two Sums on Bus " + juce::String (bus);
}

juce::String TwoSumsWarning::message() const
{
    return "Another ZQR Sum is also set to Bus " + juce::String (bus)
         + ".\n\nTwo Sums on one bus both read the same Sends, but every Send follows only one of them "
         + juce::String::charToString (0x2014) + " "
         + (inControl ? "currently this one. The other Sum's controls are doing nothing."
                      : "currently the other one. This Sum's controls are doing nothing.")
         + "\n\nWhich Sum wins is decided by plug-in load order, so it can change the next time you open the project. "
           "Give each Sum its own Bus.";
}

juce::StringArray TwoSumsWarning::buttons() const
{
    // No free bus: a lone "OK", and showTwoSumsBox then attaches no callback.
    if (freeBus < 0)
        return { "OK" };
    return { "Move This Sum to Bus " + juce::String (freeBus), "Ignore" };
}

juce::String wrongTrackTitle()
{
    return "ZQR Sum: Wrong Track";
}

juce::String wrongTrackMessage()
{
    return "ZQR Sum is receiving audio on its own input.\n\nThe Sum is the brain: it should sit alone on a blank "
           "track and read every ZQR Send over the bridge. Move it to an isolated track with nothing feeding its input.";
}

void showWrongTrackBox()
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, wrongTrackTitle(), wrongTrackMessage());
}

void showTwoSumsBox (const TwoSumsWarning& warning, juce::Component* parent, std::function<void (int)> onResult)
{
    const auto buttons = warning.buttons();
    // Without a parent the default look and feel builds the box.
    auto& lookAndFeel = parent != nullptr ? parent->getLookAndFeel() : juce::LookAndFeel::getDefaultLookAndFeel();

    // With two buttons the first returns 1 and the second 0; a lone "OK" returns 0.
    std::unique_ptr<juce::AlertWindow> box (lookAndFeel.createAlertWindow (warning.title(), warning.message(),
                                                                           buttons[0], buttons[1], {},
                                                                           juce::MessageBoxIconType::WarningIcon,
                                                                           buttons.size(), parent));
    if (box == nullptr)
        return;

    // Shown inside the editor, so it stays with the plug-in window the host embeds.
    if (parent != nullptr)
    {
        parent->addAndMakeVisible (*box);
        box->setCentrePosition (parent->getLocalBounds().getCentre());
    }

    // A callback is only made when a move is offered and onResult is set; the "OK"-only box's
    // result goes nowhere.
    auto* callback = (warning.freeBus >= 0 && onResult) ? juce::ModalCallbackFunction::create (std::move (onResult)) : nullptr;
    // Ownership passes to the modal state, which deletes the box when it is dismissed.
    box.release()->enterModalState (true, callback, true);
}
} // namespace sumwarnings
