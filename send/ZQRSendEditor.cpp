/*
 * Builds the Send's window: knobs and buttons bound to the processor's parameter tree through
 * attachments, a Bus chip, a gain-reduction meter, lamps and status text painted from a snapshot
 * of the processor's editor state. A timer at the chosen refresh rate reads that snapshot, resyncs
 * the advanced layout when the toggle changed without a click, feeds the meter and lamps, may open
 * the Bus-mismatch dialog, sweeps dead bridge owners about once a second, and repaints fully only
 * when a packed status summary differs from the last one. paint draws from `rects`, which resized
 * fills from the width and the advanced toggle. UI size, refresh rate and update checking are kept
 * in saved preferences that the settings menu changes.
 */
#include "send/ZQRSendEditor.h"

#include "bridge/DeadOwnerSweep.h"
#include "prefs/ZQRUpdateCheck.h"
#include "send/BusMismatchDialog.h"
#include "send/SendBackplate.h"
#include "send/SendEditorPainting.h"
#include "send/SendParameters.h"
#include "send/SendStatusText.h"
#include "send/ZQRSendProcessor.h"

namespace
{
const juce::Colour kKnobAccent { 0xffe8b54a };
const juce::Colour kBypassAccent { 0xffe85f93 };
// The bridge sweep runs at most once per this many milliseconds of the editor's clock, however
// fast the timer fires.
constexpr juce::uint32 kSweepIntervalMs = 1000;
const char* const kSupportEmail = "support@brisenmoor.com";

// The colour travels as a component property, packed into an int by the ARGB cast, rather than as
// a colour object.
void setAccent (juce::Component& c, juce::Colour colour)
{
    c.getProperties().set ("qbAccentColour", (int) colour.getARGB());
}

// Two tooltips for the same knob: updateAdvancedControls uses the first in advanced mode, where
// the knob spans 0-100%, and the second otherwise, where its range starts at 50.
const char* const kAdvancedSendToSumTip = "Send to Sum: how much of this track is part of the group in both directions.";
const char* const kSumDriveTip = "Sum Drive: how strongly this track participates in the group (50-100%).";
} // namespace

// The timer starts only at the end, once the saved size and the advanced layout are in place,
// because its callback repaints through `rects`.
ZQRSendAudioProcessorEditor::ZQRSendAudioProcessorEditor (ZQRSendProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p), tree (editorParameterTree (p))
{
    // Every timer tick reads the time through this member once, so the mismatch watch and the
    // sweep see the same value.
    millisecondClock = [] { return juce::Time::getMillisecondCounter(); };

    setLookAndFeel (&lookAndFeel);
    setOpaque (true);
    backplate = loadSendBackplate();
    busChip.compactStyle = true;

    // Bus chip: steps only through Buses that have a Sum (plus the current one).
    busChip.busParam = parameter (sendparams::kBus);
    busChip.onChange = [this] { repaint(); };
    busChip.setTooltip ("Bus id. Must match the ZQR Sum that should compress this track.");
    // Only the low 16 bits are kept: bit b is set while a Sum is present on Bus b, so the chip can
    // step only among those Buses.
    busChip.availableBuses = [this] { return (uint32_t) (readEditorStatus (processor).busMask & 0xffffu); };
    addAndMakeVisible (busChip);

    configureKnob (trimKnob, sendparams::kInputTrim,
                   "Trim applied before this Send's threshold detector and compressed audio path.");
    configureKnob (detHpfKnob, sendparams::kDetHpf,
                   "Detector HPF: stops this track's low end from driving its own compression. Filters what the "
                   "compressor listens to, never the audio. Fully left = off.");
    configureKnob (detLpfKnob, sendparams::kDetLpf,
                   "Detector LPF: stops this track's high end from driving its own compression. Filters what the "
                   "compressor listens to, never the audio. Fully right = off.");
    configureKnob (linkKnob, sendparams::kStereoLink,
                   "This Send's own LR Link: at 0% the left and right channels use independent gain-reduction "
                   "envelopes; at 100% the louder channel drives both sides. Only audible while Cohesion leans "
                   "Independent.");
    configureKnob (dryWetKnob, sendparams::kDryWet,
                   juce::CharPointer_UTF8 (
                       "Dry/Wet: fades THIS track's own individual detector between dry (0%, no local reduction at "
                       "all) and wet (100%, its full local reduction). Never affects the joined/bus decision or "
                       "Cohesion's local-vs-joined choice \xe2\x80\x94 the more Cohesion leans Joined, the less this "
                       "matters, since less of the applied reduction comes from the local side to begin with."));
    // Starts with the non-advanced tooltip; updateAdvancedControls swaps it once the restored
    // toggle state is known.
    configureKnob (sendToSumKnob, sendparams::kSendToSum, kSumDriveTip);

    QBButtonLookAndFeel::configureButton (advancedButton);
    advancedButton.setClickingTogglesState (true);
    advancedButton.setLookAndFeel (&buttonStyle);
    setAccent (advancedButton, kKnobAccent);
    advancedButton.setTooltip ("Unlock separate Dry/Wet and Send to Sum controls with their full 0-100% ranges.");
    advancedButton.onClick = [this] { updateAdvancedControls(); };
    addAndMakeVisible (advancedButton);
    // The attachment can change the toggle from the parameter without onClick firing;
    // timerCallback compares against advancedShown to catch that case.
    advancedAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        tree, sendparams::kAdvanced, advancedButton);

    grMeter.label = "Gain Reduction (local)";
    grMeter.setTooltip ("This Send's own reduction. Standard runs the Sum's settings on this track; Adaptive "
                        "additionally raises this track's ratio while it dominates the bus.");
    addAndMakeVisible (grMeter);

    QBButtonLookAndFeel::configureButton (bypassButton);
    bypassButton.setClickingTogglesState (true);
    bypassButton.setLookAndFeel (&buttonStyle);
    setAccent (bypassButton, kBypassAccent);
    bypassButton.setTooltip ("Bypass: passes through clean. Latency is unchanged so host PDC stays stable.");
    bypassButton.onClick = [this] { repaint(); };
    addAndMakeVisible (bypassButton);
    bypassAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        tree, sendparams::kBypass, bypassButton);

    // A gear symbol as the button text.
    settingsButton.setButtonText (juce::String::charToString ((juce::juce_wchar) 0x2699));
    settingsButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0x80140a18));
    settingsButton.setColour (juce::TextButton::textColourOffId, zqrui::kCream);
    settingsButton.setTooltip ("Settings");
    settingsButton.onClick = [this] { showSettingsMenu(); };
    addAndMakeVisible (settingsButton);

    updateButton.setButtonText (zqrupdate::kUpdateButtonText);
    updateButton.setColour (juce::TextButton::buttonColourId, zqrui::kGold);
    updateButton.setColour (juce::TextButton::textColourOffId, zqrui::kInk);
    updateButton.setTooltip (zqrupdate::kUpdateButtonTooltip);
    updateButton.onClick = [] { zqrupdate::openDownloadsPage(); };
    // Added hidden; shown only while the stored flag says an update is available, and rechecked in
    // every timer tick.
    addChildComponent (updateButton);
    updateButton.setVisible (zqrupdate::loadUpdateAvailable());

    addChildComponent (tutorialCard);
    tutorialCard.panelWidth = sendlayout::kCardPanelWidth;
    tutorialCard.panelHeight = sendlayout::kCardPanelHeight;
    tutorialCard.titleHeight = sendlayout::kCardTitleHeight;
    tutorialCard.bodyHeight = sendlayout::kCardBodyHeight;
    tutorialCard.stepHeight = sendlayout::kCardStepHeight;
    tutorialCard.maxStepLines = sendlayout::kCardMaxStepLines;
    tutorialCard.steps = {
        "1.  Insert ZQR Send on every source track that should participate. One Send instance per track.",
        "2.  Insert one ZQR Sum alone on a blank, isolated track. It intentionally produces no audio of its own. "
        "Never route audio into it like a normal bus insert.",
        "3.  Set every participating Send and its Sum to the same Bus number, then shape compression from the Sum."
    };
    // Both card buttons get a light face first; the "got it" button is then given teal, overriding
    // that face.
    for (auto* b : { &tutorialCard.gotItButton, &tutorialCard.dontShowButton })
    {
        b->setColour (juce::TextButton::buttonColourId, juce::Colour (0xffe6e0d0));
        b->setColour (juce::TextButton::textColourOffId, zqrui::kInk);
    }
    tutorialCard.gotItButton.setColour (juce::TextButton::buttonColourId, zqrui::kTeal);
    tutorialCard.onDismiss = [this] (bool remember) { dismissTutorial (remember); };

    uiPrefs = zqrupdate::loadUiPrefs (kPrefsPrefix, 0.5f, 15, true);
    // The update-check flag is read again from its own store, whose value wins over the one in the
    // UI preferences.
    uiPrefs.checkForUpdates = zqrupdate::loadCheckForUpdates (uiPrefs.checkForUpdates);
    // The size comes only from the chosen scale preset, never from dragging.
    setResizable (false, false);
    const auto size = sendlayout::editorSizeForScale (uiPrefs.uiScale);
    setSize (size.x, size.y);

    // Applies the restored advanced state (range, visibility, tooltip, layout) before the first
    // timer tick.
    updateAdvancedControls();
    startTimerHz (uiPrefs.refreshHz);
    checkTutorialSeen();
}

ZQRSendAudioProcessorEditor::~ZQRSendAudioProcessorEditor()
{
    // The timer stops first so no callback touches controls during teardown; look-and-feels are
    // then detached from every component given one, before the members holding them are destroyed.
    stopTimer();
    for (auto* knob : { &trimKnob, &detHpfKnob, &detLpfKnob, &linkKnob, &dryWetKnob, &sendToSumKnob })
    {
        knob->removeListener (this);
        knob->setLookAndFeel (nullptr);
    }
    advancedButton.setLookAndFeel (nullptr);
    bypassButton.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

// Returns nullptr for an id the tree does not hold.
juce::RangedAudioParameter* ZQRSendAudioProcessorEditor::parameter (const char* paramId) const
{
    return tree.getParameter (paramId);
}

// Each knob's component ID is its parameter id; the editor listens to every knob so captions
// repaint on movement, and the attachment is kept in sliderAttachments so it lives as long as the
// editor.
void ZQRSendAudioProcessorEditor::configureKnob (juce::Slider& knob, const char* paramId, const juce::String& tooltip)
{
    QBKnobLookAndFeel::configureSlider (knob);
    knob.setLookAndFeel (&knobStyle);
    setAccent (knob, kKnobAccent);
    knob.setComponentID (paramId);
    knob.addListener (this);
    knob.setTooltip (tooltip);
    addAndMakeVisible (knob);
    sliderAttachments.push_back (
        std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, paramId, knob));
}

// The parameter's value as the parameter itself formats it, or an empty string when the id is
// unknown.
juce::String ZQRSendAudioProcessorEditor::valueText (const char* paramId) const
{
    if (auto* p = parameter (paramId))
        return p->getCurrentValueAsText();
    return {};
}

//==============================================================================
void ZQRSendAudioProcessorEditor::resized()
{
    // All layout comes from this one computation on width and the advanced toggle, so flipping
    // advanced must run resized again.
    rects = sendlayout::computeRects (getWidth(), advancedButton.getToggleState());

    updateButton.setBounds (rects.updateButton);
    busChip.setBounds (rects.busChip);
    trimKnob.setBounds (rects.trimKnob);
    linkKnob.setBounds (rects.linkKnob);
    dryWetKnob.setBounds (rects.dryWetKnob);
    sendToSumKnob.setBounds (rects.sendToSumKnob);
    detHpfKnob.setBounds (rects.detHpfKnob);
    detLpfKnob.setBounds (rects.detLpfKnob);
    advancedButton.setBounds (rects.advancedButton);
    grMeter.setBounds (rects.meter);
    bypassButton.setBounds (rects.bypassButton);
    settingsButton.setBounds (rects.settingsButton);

    // The card's metrics are its design sizes times the scale, rounded to whole pixels; at scale
    // 0.5 each is halved and rounded to the nearest pixel.
    const auto s = rects.scale;
    tutorialCard.panelWidth = juce::roundToInt (sendlayout::kCardPanelWidth * s);
    tutorialCard.panelHeight = juce::roundToInt (sendlayout::kCardPanelHeight * s);
    tutorialCard.titleHeight = (float) juce::roundToInt (sendlayout::kCardTitleHeight * s);
    tutorialCard.bodyHeight = (float) juce::roundToInt (sendlayout::kCardBodyHeight * s);
    tutorialCard.stepHeight = (float) juce::roundToInt (sendlayout::kCardStepHeight * s);
    tutorialCard.setBounds (getLocalBounds());
    tutorialCard.resized(); // the metrics may change while the bounds stay the same
}

// Knob captions are painted by the editor as text, so any knob movement repaints the whole editor.
void ZQRSendAudioProcessorEditor::sliderValueChanged (juce::Slider*)
{
    repaint();
}

void ZQRSendAudioProcessorEditor::updateAdvancedControls()
{
    const auto advanced = advancedButton.getToggleState();
    // Records which state this layout was built for; timerCallback compares it with the toggle to
    // notice changes from the host or a preset.
    advancedShown = advanced;

    dryWetKnob.setVisible (advanced);

    // Outside advanced mode the knob covers 50-100 only, matching the processor, which clamps the
    // fraction to at least 0.5 while advanced is off.
    sendToSumKnob.setRange (advanced ? 0.0 : 50.0, 100.0, 0.1);
    // Reloads the shown value from the parameter without sending notifications, since the range
    // change may have moved it; a stored 30 shows as 50 while not advanced, the lowest the range
    // then allows.
    if (auto* p = parameter (sendparams::kSendToSum))
        sendToSumKnob.setValue (p->convertFrom0to1 (p->getValue()), juce::dontSendNotification);

    sendToSumKnob.setTooltip (advanced ? kAdvancedSendToSumTip : kSumDriveTip);

    resized();
    // The Cohesion box is drawn by the editor around these knobs, so it is repainted explicitly
    // after the layout changes.
    repaint (rects.cohesionBox);
}

//==============================================================================
int ZQRSendAudioProcessorEditor::currentBus() const
{
    // Converts the normalised value back to its real range before mapping it to a Bus number; 0
    // when the parameter is missing.
    if (auto* p = parameter (sendparams::kBus))
        return sendstatus::busFromValue (p->convertFrom0to1 (p->getValue()));
    return 0;
}

// Reads the status of the last timer tick, so it can lag the processor by one refresh.
bool ZQRSendAudioProcessorEditor::sumPresentOnMyBus() const
{
    return sendstatus::hasSumOnBus (status.busMask, currentBus());
}

// The write is bracketed as a gesture so the host records one edit; the target is clamped to Buses
// 0..15, so 17 becomes 15.
void ZQRSendAudioProcessorEditor::fixBusMismatch (int bus)
{
    auto* p = parameter (sendparams::kBus);
    if (p == nullptr)
        return;

    p->beginChangeGesture();
    p->setValueNotifyingHost (p->convertTo0to1 ((float) juce::jlimit (0, 15, bus)));
    p->endChangeGesture();
    busChip.repaint();
    repaint();
}

// A launcher set on the editor replaces the stock dialog; both receive the current Bus and the
// target Bus.
void ZQRSendAudioProcessorEditor::openMismatchDialog (int targetBus)
{
    if (mismatchDialogLauncher)
        mismatchDialogLauncher (currentBus(), targetBus);
    else
        busmismatchdialog::show (*this, currentBus(), targetBus);
}

// Runs on the first call, then whenever at least kSweepIntervalMs has passed since the last sweep;
// the unsigned subtraction keeps the interval right across a wrap of the millisecond counter.
void ZQRSendAudioProcessorEditor::sweepBridgeIfDue (juce::uint32 nowMs)
{
    // Slots of hosts that crashed are recovered while someone has a Send window open.
    if (sweptOnce && (juce::uint32) (nowMs - lastSweepMs) < kSweepIntervalMs)
        return;
    sweptOnce = true;
    lastSweepMs = nowMs;
    audiobridge::sweepDeadOwners();
}

void ZQRSendAudioProcessorEditor::timerCallback()
{
    status = readEditorStatus (processor);
    const auto nowMs = millisecondClock();

    updateButton.setVisible (zqrupdate::isUpdateAvailable());

    // A host or preset change of "advanced" arrives through the attachment without a click.
    if (advancedButton.getToggleState() != advancedShown)
        updateAdvancedControls();

    // The meter holds while no decision was read for the last block; its repaint for that is done
    // only when the hold state flips.
    const auto hold = ! status.decisionRead;
    if (grMeter.hold != hold)
    {
        grMeter.hold = hold;
        grMeter.repaint();
    }
    grMeter.setGainReductionDb (status.grLeftDb, status.grRightDb);
    grMeter.label = sendstatus::meterCaption (status.mode, status.decisionRead, status.maxEffectiveRatio);
    grMeter.repaint();

    // Lamps light only while a decision was read; each repaint also covers a margin around its
    // lamp as wide as the lamp itself.
    const auto attack = status.decisionRead && status.attacking;
    const auto release = status.decisionRead && status.releasing;
    if (attack != lampAttack || release != lampRelease)
    {
        lampAttack = attack;
        lampRelease = release;
        repaint (rects.attackLamp.expanded (rects.attackLamp.getWidth()));
        repaint (rects.releaseLamp.expanded (rects.releaseLamp.getWidth()));
    }

    const auto bus = currentBus();
    // Returns the Bus to offer in the dialog, or a negative value when there is nothing to ask
    // yet.
    const auto target = mismatchWatch.update (status.busMask, bus, nowMs);
    if (target >= 0)
        openMismatchDialog (target);

    sweepBridgeIfDue (nowMs);

    // Most of what the painted text depends on is packed here; an unchanged summary skips the full
    // repaint, so a steady editor redraws only the meter.
    StatusCache now;
    now.bus = bus;
    now.flags = sendstatus::packFlags (sumPresentOnMyBus(), status.decisionRead, bypassButton.getToggleState(),
                                       status.nullActive);
    now.mode = status.mode;
    now.mask = status.busMask;
    now.position = status.myIndex;
    if (now == statusCache)
        return;
    statusCache = now;
    busChip.repaint();
    repaint();
}

//==============================================================================
juce::String ZQRSendAudioProcessorEditor::statusLineText() const
{
    return sendstatus::statusLine (sumPresentOnMyBus(), currentBus(), status.myIndex);
}

juce::String ZQRSendAudioProcessorEditor::modeChipText() const
{
    return sendstatus::modeChipText (sumPresentOnMyBus(), status.nullActive, status.mode);
}

juce::String ZQRSendAudioProcessorEditor::latencyText() const
{
    return sendstatus::latencyText (processor.getLatencySamples(), processor.getSampleRate());
}

// No chips while this Bus already has a Sum; otherwise up to kMaxSumChips Buses that do have one.
juce::Array<int> ZQRSendAudioProcessorEditor::listedSumBuses() const
{
    if (sumPresentOnMyBus())
        return {};
    return sendstatus::sumBuses (status.busMask, sendlayout::kMaxSumChips);
}

void ZQRSendAudioProcessorEditor::paint (juce::Graphics& g)
{
    using namespace sendpaint;
    // px scales a design rectangle to pixels; rectangles with zero x and width are then widened to
    // the full editor width for centred text.
    const auto s = rects.scale;
    const auto width = getWidth();
    const auto px = [s] (sendlayout::DesignRect r) { return sendlayout::toPixels (r, s); };
    const auto h = [s] (float designHeight) { return (float) (designHeight * s); };

    // Face colour first so the window stays opaque even without artwork.
    g.fillAll (zqrui::kFace);
    if (backplate.isValid())
        g.drawImage (backplate, getLocalBounds().toFloat());

    drawCentredText (g, sendstatus::brandLine(), px ({ 0.0f, 88.0f, 0.0f, 22.0f }).withWidth (width), h (14.0f),
                     zqrui::kCreamDim);
    drawCentredText (g, "BUS", rects.busCaption, h (17.0f), zqrui::kCreamDim);

    const auto sumPresent = sumPresentOnMyBus();
    drawStatusStrip (g, rects.statusStrip, sumPresent, statusLineText(), s);
    const auto buses = listedSumBuses();
    // The chips' left edges depend only on how many chips are shown.
    const auto lefts = sendlayout::sumChipLeftEdges (buses.size());
    for (int i = 0; i < buses.size(); ++i)
        drawSumChip (g, px ({ lefts[i], sendlayout::kSumRow.getY(), sendlayout::kSumChipWidth,
                              sendlayout::kSumRow.getHeight() }),
                     buses[i], s);

    // The trim caption and value sit 8 and 34 design units below the bottom of the trim knob's
    // design rectangle.
    const auto trimBottom = (float) (sendlayout::kTrimKnob.getBottom());
    drawCentredText (g, "INPUT TRIM", px ({ 0.0f, trimBottom + 8.0f, 0.0f, 24.0f }).withWidth (width), h (19.0f),
                     zqrui::kCream.withAlpha (0.9f));
    drawCentredText (g, valueText (sendparams::kInputTrim),
                     px ({ 0.0f, trimBottom + 34.0f, 0.0f, 26.0f }).withWidth (width), h (21.0f), zqrui::kBrass);

    drawSectionBox (g, rects.linkBox, "LR LINK", s);
    drawSectionBox (g, rects.cohesionBox, "COHESION", s);
    drawSectionBox (g, rects.detectorBox, "DETECTOR SIDECHAIN", s);
    paintKnobCaptions (g);

    drawLamp (g, rects.attackLamp, lampAttack, zqrui::kAmber, "ATTACK", s);
    drawLamp (g, rects.releaseLamp, lampRelease, zqrui::kTeal, "RELEASE", s);

    drawModeStrip (g, rects.modeStrip, modeChipText(), sumPresent ? zqrui::kCream : zqrui::kCreamDim, latencyText(), s);

    // The notice appears only while bypass is on.
    if (bypassButton.getToggleState())
        drawCentredText (g, sendstatus::bypassNotice(), px ({ 0.0f, 1720.0f, 0.0f, 18.0f }).withWidth (width),
                         h (15.0f), zqrui::kCreamDim);
}

// Values that read as off are drawn dimmed. Without advanced, the send-to-sum knob is labelled SUM
// DRIVE and shows its own value rounded to whole percent instead of the parameter's text.
void ZQRSendAudioProcessorEditor::paintKnobCaptions (juce::Graphics& g)
{
    const auto s = rects.scale;
    const auto caption = [&] (const juce::Slider& knob, const juce::String& label, const juce::String& value) {
        const auto colour = sendstatus::isOffText (value) ? zqrui::kCreamDim : zqrui::kBrass;
        sendpaint::drawKnobCaption (g, knob.getBounds(), label, value, colour, s);
    };

    caption (linkKnob, "LINK", valueText (sendparams::kStereoLink));

    if (advancedButton.getToggleState())
    {
        caption (dryWetKnob, "DRY/WET", valueText (sendparams::kDryWet));
        caption (sendToSumKnob, "TO SUM", valueText (sendparams::kSendToSum));
    }
    else
    {
        caption (sendToSumKnob, "SUM DRIVE", juce::String (juce::roundToInt (sendToSumKnob.getValue())) + " %");
    }

    caption (detHpfKnob, "HPF", valueText (sendparams::kDetHpf));
    caption (detLpfKnob, "LPF", valueText (sendparams::kDetLpf));
}

//==============================================================================
void ZQRSendAudioProcessorEditor::setUiScale (float scale)
{
    // setSize triggers resized, which recomputes `rects` at the new width; the chosen scale is
    // saved at once.
    uiPrefs.uiScale = scale;
    const auto size = sendlayout::editorSizeForScale (scale);
    setSize (size.x, size.y);
    zqrupdate::saveUiPrefs (kPrefsPrefix, uiPrefs);
}

// The timer is restarted so the new rate takes effect immediately, and the choice is saved.
void ZQRSendAudioProcessorEditor::setRefreshRate (int hz)
{
    uiPrefs.refreshHz = hz;
    stopTimer();
    startTimerHz (hz);
    zqrupdate::saveUiPrefs (kPrefsPrefix, uiPrefs);
}

void ZQRSendAudioProcessorEditor::checkTutorialSeen()
{
    // Shows the card unless it was dismissed with remembering; it is brought to the front so it
    // covers the controls.
    const auto show = ! zqrupdate::loadTutorialSeen (kPrefsPrefix);
    tutorialCard.setVisible (show);
    if (show)
        tutorialCard.toFront (false);
    repaint();
}

// Without remember, the card hides only for this editor; the next editor opened shows it again.
void ZQRSendAudioProcessorEditor::dismissTutorial (bool remember)
{
    tutorialCard.setVisible (false);
    if (remember)
        zqrupdate::saveTutorialSeen (kPrefsPrefix, true);
    repaint();
}

void ZQRSendAudioProcessorEditor::showSettingsMenu()
{
    const auto scale = uiPrefs.uiScale;
    // The scale is a float, so a size entry is ticked when it lies within 0.01 of the preset.
    const auto near = [scale] (double v) { return std::abs (scale - v) < 0.01; };

    juce::PopupMenu sizes;
    // Item ids are not in display order: 304 (60%) sits between 301 and 302.
    sizes.addItem (300, "30%", true, near (0.3));
    sizes.addItem (301, "50%", true, near (0.5));
    sizes.addItem (304, "60%", true, near (0.6));
    sizes.addItem (302, "75%", true, near (0.75));
    sizes.addItem (303, "100%", true, near (1.0));

    juce::PopupMenu rates;
    rates.addItem (101, "15 Hz", true, uiPrefs.refreshHz == 15);
    rates.addItem (102, "30 Hz", true, uiPrefs.refreshHz == 30);
    rates.addItem (103, "60 Hz", true, uiPrefs.refreshHz == 60);

    juce::PopupMenu menu;
    menu.addSubMenu ("UI size", sizes);
    menu.addSubMenu ("Refresh rate", rates);
    menu.addItem (201, "Check for updates", true, uiPrefs.checkForUpdates);
    menu.addSeparator();
    menu.addItem (202, juce::String ("Email ") + kSupportEmail);

    // The menu returns asynchronously and the editor may be closed by then; the safe pointer drops
    // the result in that case.
    juce::Component::SafePointer<ZQRSendAudioProcessorEditor> weak (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&settingsButton), [weak] (int id) {
        if (auto* e = weak.getComponent())
            e->handleSettingsMenuResult (id);
    });
}

void ZQRSendAudioProcessorEditor::handleSettingsMenuResult (int itemId)
{
    // Ids map back to the values the menu showed; any other id, including the 0 of a dismissed
    // menu, does nothing.
    switch (itemId)
    {
        case 300: setUiScale (0.3f); break;
        case 301: setUiScale (0.5f); break;
        case 304: setUiScale (0.6f); break;
        case 302: setUiScale (0.75f); break;
        case 303: setUiScale (1.0f); break;
        case 101: setRefreshRate (15); break;
        case 102: setRefreshRate (30); break;
        case 103: setRefreshRate (60); break;
        case 201:
            // The flag is saved in both its own store and the UI preferences, so a later load of
            // either agrees.
            uiPrefs.checkForUpdates = ! uiPrefs.checkForUpdates;
            zqrupdate::saveCheckForUpdates (uiPrefs.checkForUpdates);
            zqrupdate::saveUiPrefs (kPrefsPrefix, uiPrefs);
            break;
        case 202: juce::URL (juce::String ("mailto:") + kSupportEmail).launchInDefaultBrowser(); break;
        default: break;
    }
}
