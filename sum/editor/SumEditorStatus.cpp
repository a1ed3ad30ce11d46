// The running side of the Sum editor: readout, timer, lamps and warnings.

#include "sum/editor/ZQRSumEditor.h"

#include "prefs/ZQRUpdateCheck.h"
#include "sum/ZQRSumProcessor.h"

#include <cfloat>
#include <cmath>

namespace
{
// Absolute floor FLT_MIN for values near zero, otherwise a relative tolerance of FLT_EPSILON times
// the larger magnitude.
bool nearlyEqual (float a, float b)
{
    const float diff = std::abs (a - b);
    return diff <= FLT_MIN || diff <= FLT_EPSILON * std::max (std::abs (a), std::abs (b));
}

// Alpha of the Null button while Bypass is on.
constexpr float kDisabledAlpha = 0.42f;
} // namespace

// Both labels are set without notifications, then laid out once with the new texts.
void ZQRSumAudioProcessorEditor::updateReadout (const juce::String& title, const juce::String& value)
{
    readoutTitle.setText (title, juce::dontSendNotification);
    readoutValue.setText (value, juce::dontSendNotification);
    layoutReadout();
}

void ZQRSumAudioProcessorEditor::showReadout (const sumreadout::Readout& readout)
{
    updateReadout (readout.title, readout.value);
}

void ZQRSumAudioProcessorEditor::resetReadout()
{
    // Resting summary built from the parameters' current values.
    showReadout (sumreadout::resting (processor.apvts));
}

void ZQRSumAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    if (slider == nullptr)
        return;
    // A host repeating what a restored state set is no knob move: the header keeps the summary.
    const bool byUser = slider->isMouseButtonDown();
    if (processor.restoreEchoes.isEcho (slider->getComponentID(), slider->getValue(), byUser))
        resetReadout();
    else if (const auto readout = sumreadout::knobChange (*slider))
        showReadout (*readout);
}

void ZQRSumAudioProcessorEditor::mouseEnter (const juce::MouseEvent& e)
{
    if (e.eventComponent == nullptr)
        return;
    // Only components whose ID names a parameter change the readout.
    if (const auto readout = sumreadout::hover (processor.apvts, e.eventComponent->getComponentID()))
        showReadout (*readout);
}

void ZQRSumAudioProcessorEditor::mouseExit (const juce::MouseEvent& e)
{
    // Resets only when leaving a component that hover reacts to, so leaving any other component
    // leaves the readout alone.
    if (e.eventComponent != nullptr && sumreadout::hover (processor.apvts, e.eventComponent->getComponentID()))
        resetReadout();
}

void ZQRSumAudioProcessorEditor::timerCallback()
{
    updateButton.setVisible (zqrupdate::isUpdateAvailable());

    // Each atomic is loaded separately with relaxed order, so values read in one tick need not
    // come from the same audio block.
    const auto due = warningWatch.tick (processor.ownInputActive.load (std::memory_order_relaxed),
                                        processor.otherSumOnBus.load (std::memory_order_relaxed),
                                        millisecondClock());
    if (due.wrongTrack)
        openWrongTrackWarning();
    if (due.twoSums)
        openTwoSumsWarning();

    const bool timeline = processor.timelineValid.load (std::memory_order_relaxed);
    // Hold follows a missing timeline and the meter repaints only when it changes.
    if (grMeter.hold != ! timeline)
    {
        grMeter.hold = ! timeline;
        grMeter.repaint();
    }
    grMeter.setGainReductionDb (processor.sendGrDb[0].load (std::memory_order_relaxed),
                                processor.sendGrDb[1].load (std::memory_order_relaxed));

    const bool bypassed = bypassButton.getToggleState();
    // Null stays disabled and dimmed while Bypass is on.
    nullButton.setEnabled (! bypassed);
    nullButton.setAlpha (bypassed ? kDisabledAlpha : 1.0f);

    transferCurve.repaint();
    busChip.repaint();

    updateLamps();
}

void ZQRSumAudioProcessorEditor::updateLamps()
{
    const bool timeline = processor.timelineValid.load (std::memory_order_relaxed);
    // Without a valid timeline all lamps go dark and the collapse depth keeps its last value.
    const bool a = timeline && processor.attacking.load (std::memory_order_relaxed);
    const bool r = timeline && processor.releasing.load (std::memory_order_relaxed);
    const bool o = timeline && processor.overThreshold.load (std::memory_order_relaxed);
    float c = timeline ? processor.collapseDb.load (std::memory_order_relaxed) : collapseDepthDb;
    // A non-finite depth is shown as 0.
    if (! std::isfinite (c))
        c = 0.0f;

    // Nothing changed: skip the repaint.
    if (a == lampAttack && r == lampRelease && o == lampOver && nearlyEqual (c, collapseDepthDb))
        return;

    lampAttack = a;
    lampRelease = r;
    lampOver = o;
    collapseDepthDb = c;

    // Outlines straddle the rectangles' edges, hence the small margin.
    for (const auto& area : { rects.attackLamp, rects.releaseLamp, rects.overLamp, rects.collapseBar })
        if (! area.isEmpty())
            repaint (area.expanded (2));
}

// SafePointer makes the callback do nothing if the editor is gone when the box answers; result 1
// is the move button.
std::function<void (int)> ZQRSumAudioProcessorEditor::makeTwoSumsCallback (juce::Component::SafePointer<ZQRSumAudioProcessorEditor> editor,
                                                                          int freeBus)
{
    return [editor, freeBus] (int result)
    {
        if (result == 1 && editor != nullptr)
            editor->moveToBus (freeBus);
    };
}

void ZQRSumAudioProcessorEditor::openWrongTrackWarning()
{
    // A launcher, when set, replaces the default box.
    if (wrongTrackLauncher)
        wrongTrackLauncher();
    else
        sumwarnings::showWrongTrackBox();
}

void ZQRSumAudioProcessorEditor::openTwoSumsWarning()
{
    // The warning is fixed from the state at the moment it opens.
    sumwarnings::TwoSumsWarning warning;
    warning.bus = currentBus();
    warning.inControl = processor.inControl.load (std::memory_order_relaxed);
    warning.freeBus = processor.firstFreeBus.load (std::memory_order_relaxed);

    if (twoSumsLauncher)
        twoSumsLauncher (warning);
    else
        sumwarnings::showTwoSumsBox (warning, this, makeTwoSumsCallback (this, warning.freeBus));
}
