/*
 * Builds and shows the asynchronous bus-mismatch warning and routes its answer back to the editor.
 * show hands the options from makeOptions to AlertWindow::showAsync and captures a SafePointer to
 * the editor plus the proposed bus. When the window closes, handleResult acts only on the Fix Now
 * result, and only while the editor still exists.
 */
#include "send/editor/BusMismatchDialog.h"

#include "send/editor/SendStatusText.h"
#include "send/editor/ZQRSendEditor.h"

namespace busmismatchdialog
{
juce::MessageBoxOptions makeOptions (juce::Component* associatedComponent, int currentBus, int targetBus)
{
    return juce::MessageBoxOptions()
        .withIconType (juce::MessageBoxIconType::WarningIcon)
        .withTitle ("ZQR Send: Bus Mismatch")
        .withMessage (sendstatus::mismatchMessage (currentBus, targetBus))
        .withButton ("Fix Now")
        .withButton ("Ignore")
        .withAssociatedComponent (associatedComponent);
}

void show (ZQRSendAudioProcessorEditor& editor, int currentBus, int targetBus)
{
    juce::Component::SafePointer<ZQRSendAudioProcessorEditor> weak (&editor);
    juce::AlertWindow::showAsync (makeOptions (&editor, currentBus, targetBus),
                                  [weak, targetBus] (int result) { handleResult (weak, targetBus, result); });
}

void handleResult (juce::Component::SafePointer<ZQRSendAudioProcessorEditor> editor, int targetBus, int result)
{
    // Results follow the order in which makeOptions adds the buttons, so reordering them changes
    // which answer is accepted here.
    if (result != kFixNowResult)
        return;
    if (auto* e = editor.getComponent())
        e->fixBusMismatch (targetBus);
}
} // namespace busmismatchdialog
