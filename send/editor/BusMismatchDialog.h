#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ZQRSendAudioProcessorEditor;

// The asynchronous "ZQR Send: Bus Mismatch" warning. The editor keeps running while it is
// open; its answer may arrive after the editor has been closed, so the callback holds only
// a weak reference.
namespace busmismatchdialog
{
constexpr int kFixNowResult = 1;  // first button
constexpr int kIgnoreResult = 0;  // second button, Escape or closing the window

juce::MessageBoxOptions makeOptions (juce::Component* associatedComponent, int currentBus, int targetBus);

// Shows the dialog for `editor`, proposing `targetBus`.
void show (ZQRSendAudioProcessorEditor& editor, int currentBus, int targetBus);

// The dialog's answer: "Fix Now" moves the Send to `targetBus` if the editor still exists;
// anything else does nothing.
void handleResult (juce::Component::SafePointer<ZQRSendAudioProcessorEditor> editor, int targetBus, int result);
} // namespace busmismatchdialog
