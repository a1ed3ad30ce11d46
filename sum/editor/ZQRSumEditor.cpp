/*
 * Builds the Sum plugin's editor. The constructor ties child components to the processor's
 * parameter tree through attachments, gives the selectors their labels and shorter forms, and
 * routes each user change into the readout title and value. resized takes every rectangle from
 * sumlayout::computeRects, given the width alone, and passes the resulting scale to the connection
 * panel and the tutorial card. Settings, UI scale, refresh rate and tutorial state are all passed
 * on to the settings member. Teardown stops the timer, deletes open alert windows, clears
 * look-and-feels, then releases the attachments.
 */
#include "sum/editor/ZQRSumEditor.h"

#include "prefs/ZQRUpdateCheck.h"
#include "sum/editor/SumBackplate.h"
#include "sum/editor/SumEditorTooltips.h"
#include "sum/ZQRSumProcessor.h"
#include "ui/ZQRFonts.h"
#include "ui/ZQRPalette.h"
#include "ui/ZQRProperties.h"
#include "ui/ZQRText.h"

#include <cmath>

using namespace zqrui;

namespace
{
// Accent colours as ARGB words for the auto-release toggle, the bypass and null toggles, and the
// settings button's fill.
constexpr juce::uint32 kAutoAccent = 0xff2c857a;
constexpr juce::uint32 kSwitchAccent = 0xffe85f93;
constexpr juce::uint32 kSettingsButtonColour = 0x80140a18;
} // namespace

ZQRSumAudioProcessorEditor::ZQRSumAudioProcessorEditor (ZQRSumProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      connectionPanel (p),
      transferCurve (p, p.apvts.getParameter ("threshold"), p.apvts.getParameter ("ratio"), p.apvts.getParameter ("knee")),
      detectorSelector (p.apvts.getParameter ("detector"), { "Peak", "RMS" }, kCream),
      distSelector (p.apvts.getParameter ("dist"), { "Standard", "Adaptive", "Density", "Peer" }, kTeal),
      releaseSyncSelector (p.apvts.getParameter ("releasesync"), { "Off", "1/32", "1/16", "1/8T", "1/8", "1/4T", "1/4" }, kCream)
{
    busChip.busParam = p.apvts.getParameter ("bus");
    busChip.setTooltip (sumtooltips::kBusChip);
    // Repaints the connection panel right away, so the new bus shows without waiting for the
    // panel's next tick.
    busChip.onChange = [this]
    {
        showReadout (sumreadout::busChange (busChip.currentBus()));
        connectionPanel.repaint();
    };

    grMeter.label = "Gain Reduction";
    grMeter.shortLabel = "GR";
    grMeter.setTooltip (sumtooltips::kMeter);

    distSelector.largeStyle = true;
    // Short forms for sizes at which the full words cannot be read in their segments.
    distSelector.shorterItems = { { "Std", "Adapt", "Dens", "Peer" }, { "Std", "Adpt", "Dns", "Peer" } };
    detectorSelector.shorterItems = { { "Pk", "RMS" } };
    // The second set shows an en dash (0x2013) in place of "Off".
    releaseSyncSelector.shorterItems = { { "Off", "32", "16", "8T", "8", "4T", "4" },
                                         { juce::String::charToString (0x2013), "32", "16", "8T", "8", "4T", "4" } };
    distSelector.onChange = [this] (const juce::String& item) { showReadout (sumreadout::selector ("DISTRIBUTION", item)); };
    detectorSelector.onChange = [this] (const juce::String& item) { showReadout (sumreadout::selector ("DETECTOR", item)); };
    releaseSyncSelector.onChange = [this] (const juce::String& item) { showReadout (sumreadout::selector ("RELEASE SYNC", item)); };
    releaseSyncSelector.setTooltip (sumtooltips::kReleaseSync);

    tutorialCard.steps = ZQRTutorialCard::standardSteps();
    tutorialCard.applyStandardButtonColours();
    tutorialCard.onDismiss = [this] (bool remember) { dismissTutorial (remember); };

    setLookAndFeel (&lookAndFeel);
    setOpaque (true);
    backplate = loadSumBackplate();

    // Each entry is cast to juce::Component* so the initializer list has a single element type.
    for (juce::Component* c : { (juce::Component*) &busChip, (juce::Component*) &connectionPanel, (juce::Component*) &transferCurve,
                                (juce::Component*) &grMeter, (juce::Component*) &distSelector, (juce::Component*) &detectorSelector,
                                (juce::Component*) &releaseSyncSelector })
        addAndMakeVisible (c);

    // Knobs are created in kKnobRow order, so knobs[i], knobAttachments[i] and knobLabels[i] stay
    // aligned with rects.knobs[i] in resized.
    for (const auto& group : sumlayout::kKnobRow)
    {
        for (const auto& spec : group.knobs)
        {
            knobs.push_back (std::make_unique<juce::Slider>());
            setupKnob (*knobs.back(), spec.paramId, sumlayout::kKnobAccents[group.accent]);
            // The attachment is made after setupKnob, so the slider is fully configured before the
            // parameter's value is applied to it.
            knobAttachments.push_back (std::make_unique<SliderAttachment> (p.apvts, spec.paramId, *knobs.back()));
            knobLabels.push_back (spec.label);
        }
    }

    setupKnob (unisonKnob, "unison", sumlayout::kCohesionAccent);
    unisonAttachment = std::make_unique<SliderAttachment> (p.apvts, "unison", unisonKnob);

    setupToggle (autoButton, "autorelease", kAutoAccent, sumtooltips::kAuto,
                 [] (bool on) { return sumreadout::toggle ("AUTO RELEASE", on); });
    setupToggle (bypassButton, "bypass", kSwitchAccent, sumtooltips::kBypass,
                 [] (bool on) { return sumreadout::toggle ("BYPASS", on); });
    setupToggle (nullButton, "null", kSwitchAccent, sumtooltips::kNull,
                 [] (bool on) { return sumreadout::nullTest (on); });

    settingsButton.setButtonText (juce::String::charToString (0x2699));
    settingsButton.setColour (juce::TextButton::buttonColourId, juce::Colour (kSettingsButtonColour));
    settingsButton.setColour (juce::TextButton::textColourOffId, kCream);
    settingsButton.onClick = [this] { showSettingsMenu(); };
    addAndMakeVisible (settingsButton);

    updateButton.setButtonText (zqrupdate::kUpdateButtonText);
    updateButton.setColour (juce::TextButton::buttonColourId, kGold);
    updateButton.setColour (juce::TextButton::textColourOffId, kInk);
    updateButton.setTooltip (zqrupdate::kUpdateButtonTooltip);
    updateButton.onClick = [] { zqrupdate::openDownloadsPage(); };
    // Added hidden; it shows only when the stored update flag is set.
    addChildComponent (updateButton);
    updateButton.setVisible (zqrupdate::loadUpdateAvailable());

    readoutTitle.setJustificationType (juce::Justification::centredLeft);
    readoutTitle.setColour (juce::Label::textColourId, kCreamDim);
    readoutValue.setJustificationType (juce::Justification::centredRight);
    readoutValue.setColour (juce::Label::textColourId, kTeal);
    for (auto* label : { &readoutTitle, &readoutValue })
    {
        // Readout labels take no clicks, so they never block the components under them.
        label->setInterceptsMouseClicks (false, false);
        label->setBorderSize ({});
        addAndMakeVisible (label);
    }
    resetReadout();

    // Hidden until checkTutorialSeen decides to show it.
    addChildComponent (tutorialCard);

    // Settings are applied before the tutorial check, which also goes through settings.
    settings.applyAtStartUp();
    checkTutorialSeen();
}

ZQRSumAudioProcessorEditor::~ZQRSumAudioProcessorEditor()
{
    // The timer stops first, so no callback runs while children are being torn down.
    stopTimer();

    // A warning box still open lives inside this editor and goes with it; the modal manager
    // notices the deletion and drops the box's answer.
    for (int i = getNumChildComponents(); --i >= 0;)
        if (auto* box = dynamic_cast<juce::AlertWindow*> (getChildComponent (i)))
            delete box;

    // Look-and-feel pointers are cleared on the editor and on every component that was given one,
    // before the look-and-feel members themselves are destroyed.
    setLookAndFeel (nullptr);
    for (auto& knob : knobs)
        knob->setLookAndFeel (nullptr);
    unisonKnob.setLookAndFeel (nullptr);
    for (auto* button : { &autoButton, &bypassButton, &nullButton })
        button->setLookAndFeel (nullptr);

    // Attachments go before the components they drive.
    knobAttachments.clear();
    unisonAttachment.reset();
    autoAttachment.reset();
    bypassAttachment.reset();
    nullAttachment.reset();
}

void ZQRSumAudioProcessorEditor::setupKnob (juce::Slider& knob, const char* paramId, juce::uint32 accent)
{
    QBKnobLookAndFeel::configureSlider (knob);
    knob.setLookAndFeel (&knobLookAndFeel);
    knob.getProperties().set (qb::kAccentColour, (int) accent);
    // The component ID is the parameter ID, which is how findKnob finds the knob again.
    knob.setComponentID (paramId);
    if (auto* tip = sumtooltips::forKnob (paramId))
        knob.setTooltip (tip);
    // The editor gets both the slider's value changes and the mouse events on the knob.
    knob.addListener (this);
    knob.addMouseListener (this, false);
    addAndMakeVisible (knob);
}

void ZQRSumAudioProcessorEditor::setupToggle (juce::TextButton& button, const char* paramId, juce::uint32 accent,
                                              const juce::String& tooltip, std::function<sumreadout::Readout (bool)> readout)
{
    button.setClickingTogglesState (true);
    QBButtonLookAndFeel::configureButton (button);
    button.setLookAndFeel (&buttonLookAndFeel);
    button.getProperties().set (qb::kAccentColour, (int) accent);
    button.setTooltip (tooltip);
    // The button is captured by reference; it is an editor member, so it outlives this callback.
    // With clicking-toggles-state on, the toggle state has already flipped when onClick runs.
    button.onClick = [this, &button, readout] { showReadout (readout (button.getToggleState())); };
    addAndMakeVisible (button);

    auto attachment = std::make_unique<ButtonAttachment> (processor.apvts, paramId, button);
    // The attachment is stored by the button's address; any button other than auto or bypass lands
    // in nullAttachment.
    if (&button == &autoButton)
        autoAttachment = std::move (attachment);
    else if (&button == &bypassButton)
        bypassAttachment = std::move (attachment);
    else
        nullAttachment = std::move (attachment);
}

juce::Slider* ZQRSumAudioProcessorEditor::findKnob (const juce::String& paramId) noexcept
{
    // unisonKnob lives outside the knobs vector, so it is matched by name. All other knobs are
    // found by a linear search on component ID, and an unknown ID gives nullptr.
    if (paramId == "unison")
        return &unisonKnob;
    for (auto& knob : knobs)
        if (knob->getComponentID() == paramId)
            return knob.get();
    return nullptr;
}

int ZQRSumAudioProcessorEditor::currentBus() const
{
    auto* p = processor.apvts.getParameter ("bus");
    if (p == nullptr)
        return 0;
    const float v = p->convertFrom0to1 (p->getValue());
    // Same conversion as the connection panel: rounded, clamped to 0..15, and 0 when not finite.
    return std::isfinite (v) ? juce::jlimit (0, 15, juce::roundToInt (v)) : 0;
}

void ZQRSumAudioProcessorEditor::resized()
{
    rects = sumlayout::computeRects (getWidth());
    const float s = rects.scale;

    // The panel reads scale in paint, so it is set and repainted at every layout.
    connectionPanel.scale = s;
    connectionPanel.repaint();

    busChip.setBounds (rects.busChip);
    bypassButton.setBounds (rects.bypassButton);
    nullButton.setBounds (rects.nullButton);
    readoutTitle.setFont (sansFont (zqrui::readable (rects.readoutTitleFont), juce::Font::bold));
    readoutValue.setFont (sansFont (zqrui::readable (rects.readoutValueFont), juce::Font::bold));
    // Called after the fonts are set, because layoutReadout measures the text with the current
    // fonts.
    layoutReadout();
    updateButton.setBounds (rects.updateButton);
    settingsButton.setBounds (rects.settingsButton);
    connectionPanel.setBounds (rects.connectionPanel);
    transferCurve.setBounds (rects.transferCurve);
    grMeter.setBounds (rects.meter);
    distSelector.setBounds (rects.lawSelector);
    detectorSelector.setBounds (rects.detectorSelector);
    releaseSyncSelector.setBounds (rects.releaseSyncSelector);

    // Stops at the shorter of the two lists, should the layout give a different number of knob
    // rectangles.
    for (size_t i = 0; i < knobs.size() && i < rects.knobs.size(); ++i)
        knobs[i]->setBounds (rects.knobs[i]);
    autoButton.setBounds (rects.autoButton);
    unisonKnob.setBounds (rects.cohesionKnob);

    tutorialCard.setScaledMetrics (ZQRTutorialCard::kSumMetrics, s);
    // The tutorial card covers the whole editor.
    tutorialCard.setBounds (getLocalBounds());
}

void ZQRSumAudioProcessorEditor::layoutReadout()
{
    // Title left, value right, on one line while both fit at their sizes with a gap between;
    // otherwise (a small editor, a long value) the title above the value, each on its own line.
    const auto area = rects.readoutValue.toFloat();
    const float gap = std::max (12.0f * rects.scale, 6.0f);
    const float titleWidth = readoutTitle.getFont().getStringWidthFloat (readoutTitle.getText());
    const float valueWidth = readoutValue.getFont().getStringWidthFloat (readoutValue.getText());
    const bool oneLine = titleWidth + gap + valueWidth <= area.getWidth()
                         && readoutValue.getFont().getHeight() <= area.getHeight();

    if (oneLine)
    {
        // On one line, the title gets the width left of the value and the gap, rounded out to
        // whole pixels and then cut back to the readout area. The right-justified value keeps the
        // full area.
        readoutTitle.setBounds (area.withWidth (area.getWidth() - valueWidth - gap).getSmallestIntegerContainer()
                                    .getIntersection (rects.readoutValue));
        readoutValue.setBounds (rects.readoutValue);
        return;
    }

    auto lines = rects.readoutValue;
    // On two lines, the title takes the top half and the value the rest.
    readoutTitle.setBounds (lines.removeFromTop (lines.getHeight() / 2));
    readoutValue.setBounds (lines);
}

void ZQRSumAudioProcessorEditor::moveToBus (int bus)
{
    processor.moveToBus (bus);   // one host-visible gesture; the engine follows from its next block
    busChip.repaint();
    repaint();
}

void ZQRSumAudioProcessorEditor::showSettingsMenu()
{
    settings.showMenu (settingsButton);
}

void ZQRSumAudioProcessorEditor::handleSettingsMenuResult (int itemId)
{
    settings.handleMenuResult (itemId);
}

void ZQRSumAudioProcessorEditor::setUiScale (float scale)
{
    settings.setUiScale (scale);
}

void ZQRSumAudioProcessorEditor::setRefreshRate (int hz)
{
    settings.setRefreshRate (hz);
}

void ZQRSumAudioProcessorEditor::checkTutorialSeen()
{
    tutorialVisible = settings.checkTutorialSeen (tutorialCard);
}

void ZQRSumAudioProcessorEditor::dismissTutorial (bool remember)
{
    tutorialVisible = false;
    // tutorialVisible is cleared before settings handle the dismissal and the remember choice.
    settings.dismissTutorial (tutorialCard, remember);
}
