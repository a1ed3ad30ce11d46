/*
 * Builds and runs the Send's window. The constructor ties each knob and button to its parameter
 * through attachments, and the settings object reads the preferences, sizes the window and starts
 * the timer. On each tick timerCallback copies the processor's published status, updates the meter
 * and lamps, may open the Bus-mismatch dialog and sweeps the bridge at most once a second. It then
 * repaints the whole window only when a small StatusCache of what paint depends on has changed.
 * paint and the text helpers read that stored status together with live parameter values, and the
 * processor is changed only through parameter writes.
 */
#include "send/editor/ZQRSendEditor.h"

#include "bridge/DeadOwnerSweep.h"
#include "bridge/TrackNames.h"
#include "prefs/ZQRUpdateCheck.h"
#include "send/editor/BusMismatchDialog.h"
#include "send/editor/SendBackplate.h"
#include "send/editor/SendEditorPainting.h"
#include "send/SendParameters.h"
#include "send/editor/SendStatusText.h"
#include "send/ZQRSendProcessor.h"
#include "ui/ZQRElide.h"
#include "ui/ZQRPalette.h"
#include "ui/ZQRProperties.h"
#include "ui/ZQRText.h"

namespace
{
const juce::Colour kKnobAccent { 0xffe8b54a };
const juce::Colour kBypassAccent { 0xffe85f93 };
constexpr juce::uint32 kSweepIntervalMs = 1000;

void setAccent (juce::Component& c, juce::Colour colour)
{
    // The colour is stored in the component's property set under qb::kAccentColour as a packed
    // ARGB integer, because a var holds an int and not a Colour.
    c.getProperties().set (qb::kAccentColour, (int) colour.getARGB());
}

// The meter caption for a narrow meter: "GR" for "Gain Reduction", the rest kept.
juce::String shortMeterCaption (const juce::String& caption)
{
    // Example: "Gain Reduction (Track)" becomes "GR (Track)"; a caption without that phrase comes
    // back unchanged.
    return caption.replace ("Gain Reduction", "GR");
}

const char* const kAdvancedSendToSumTip = "Send to Sum: how much of this track is part of the group in both directions.";
const char* const kSumDriveTip = "Sum Drive: how strongly this track participates in the group (50-100%).";
} // namespace

ZQRSendAudioProcessorEditor::ZQRSendAudioProcessorEditor (ZQRSendProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p), tree (editorParameterTree (p))
{
    // Default clock; timerCallback reads it once per tick, so the mismatch watch and the bridge
    // sweep see the same time.
    millisecondClock = [] { return juce::Time::getMillisecondCounter(); };

    setLookAndFeel (&lookAndFeel);
    setOpaque (true);
    // The image may be invalid; paint checks for that and then shows only the face colour.
    backplate = loadSendBackplate();
    busChip.compactStyle = true;

    // Bus chip: steps only through Buses that have a Sum (plus the current one).
    busChip.busParam = parameter (sendparams::kBus);
    busChip.onChange = [this] { repaint(); };
    busChip.setTooltip ("Bus id. Must match the ZQR Sum that should compress this track.");
    // Only the low 16 bits are offered, one per Bus 0..15. The status is read fresh on each call,
    // not taken from the copy stored by the last tick.
    busChip.availableBuses = [this] { return readEditorStatus (processor).busMask & 0xffffu; };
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
    // The knob starts with the Sum Drive tooltip; updateAdvancedControls swaps both the tooltip
    // and the range whenever Advanced changes.
    configureKnob (sendToSumKnob, sendparams::kSendToSum, kSumDriveTip);

    QBButtonLookAndFeel::configureButton (advancedButton);
    advancedButton.setClickingTogglesState (true);
    advancedButton.setLookAndFeel (&buttonStyle);
    setAccent (advancedButton, kKnobAccent);
    advancedButton.setTooltip ("Unlock separate Dry/Wet and Send to Sum controls with their full 0-100% ranges.");
    advancedButton.onClick = [this] { updateAdvancedControls(); };
    addAndMakeVisible (advancedButton);
    // This attachment sets the button's toggle state from the stored parameter, which
    // updateAdvancedControls reads at the end of the constructor.
    advancedAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        tree, sendparams::kAdvanced, advancedButton);

    grMeter.label = "Gain Reduction (Track)";
    // The short form is recomputed on every tick too, because the caption there can change with
    // the mode.
    grMeter.shortLabel = shortMeterCaption (grMeter.label);
    grMeter.setTooltip ("The reduction this Send applies to its track: its own detector with the Sum's settings "
                        "and the Sum's joint decision, blended by Cohesion. Adaptive additionally raises this "
                        "track's ratio while it dominates the bus.");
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
    addChildComponent (updateButton);
    // Added hidden, then shown from the stored flag; from then on each tick sets visibility from
    // the live update check.
    updateButton.setVisible (zqrupdate::loadUpdateAvailable());

    addChildComponent (tutorialCard);
    tutorialCard.steps = ZQRTutorialCard::standardSteps();
    tutorialCard.applyStandardButtonColours();
    tutorialCard.onDismiss = [this] (bool remember) { dismissTutorial (remember); };

    settings.applyAtStartUp(); // reads the preferences, sizes the window, starts the timer
    // This runs after the attachments, so it sees the stored Advanced value and records it in
    // advancedShown, and the first tick has nothing to redo.
    updateAdvancedControls();
    checkTutorialSeen();
}

ZQRSendAudioProcessorEditor::~ZQRSendAudioProcessorEditor()
{
    // The timer stops first so that no tick touches components while the editor is being torn
    // down.
    stopTimer();
    for (auto* knob : { &trimKnob, &detHpfKnob, &detLpfKnob, &linkKnob, &dryWetKnob, &sendToSumKnob })
    {
        knob->removeListener (this);
        // Styles are detached before the members are destroyed, so no component is left pointing
        // at a style object that is already gone.
        knob->setLookAndFeel (nullptr);
    }
    advancedButton.setLookAndFeel (nullptr);
    bypassButton.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

juce::RangedAudioParameter* ZQRSendAudioProcessorEditor::parameter (const char* paramId) const
{
    // Null for an id the tree does not hold; every caller checks the result.
    return tree.getParameter (paramId);
}

void ZQRSendAudioProcessorEditor::configureKnob (juce::Slider& knob, const char* paramId, const juce::String& tooltip)
{
    QBKnobLookAndFeel::configureSlider (knob);
    knob.setLookAndFeel (&knobStyle);
    setAccent (knob, kKnobAccent);
    // The component id is the parameter id, so a knob can be looked up by the parameter it drives.
    knob.setComponentID (paramId);
    knob.addListener (this);
    knob.setTooltip (tooltip);
    addAndMakeVisible (knob);
    // The attachment is created last, so its range and value from the parameter override anything
    // set while the knob was being styled.
    sliderAttachments.push_back (
        std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, paramId, knob));
}

juce::String ZQRSendAudioProcessorEditor::valueText (const char* paramId) const
{
    // The text is the parameter's own formatting of its current value; an unknown id gives an
    // empty string.
    if (auto* p = parameter (paramId))
        return p->getCurrentValueAsText();
    return {};
}

//==============================================================================
void ZQRSendAudioProcessorEditor::resized()
{
    // paint and the lamp repaints use these stored rects, so this must have run before them.
    // updateAdvancedControls calls it again whenever the Advanced state changes.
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
    // Deliberately short on the smallest editor, where the full word cannot be read.
    advancedButton.setButtonText (rects.scale < 0.4 ? "Adv" : "Advanced");
    grMeter.setBounds (rects.meter);
    bypassButton.setBounds (rects.bypassButton);
    settingsButton.setBounds (rects.settingsButton);

    tutorialCard.setScaledMetrics (ZQRTutorialCard::kSendMetrics, (float) rects.scale);
    tutorialCard.setBounds (getLocalBounds());
}

void ZQRSendAudioProcessorEditor::sliderValueChanged (juce::Slider*)
{
    // The captions under the knobs are drawn by the editor's paint, not by the sliders, so any
    // knob move repaints the window.
    repaint();
}

void ZQRSendAudioProcessorEditor::updateAdvancedControls()
{
    const auto advanced = advancedButton.getToggleState();
    // The applied state is recorded so that timerCallback can spot a change that arrived without a
    // click.
    advancedShown = advanced;

    dryWetKnob.setVisible (advanced);

    // In simple mode the knob cannot go below 50. The value is reloaded from the parameter without
    // notification, so a stored 30 shows as 50 on the knob while the parameter itself stays at 30.
    sendToSumKnob.setRange (advanced ? 0.0 : 50.0, 100.0, 0.1);
    if (auto* p = parameter (sendparams::kSendToSum))
        sendToSumKnob.setValue (p->convertFrom0to1 (p->getValue()), juce::dontSendNotification);

    sendToSumKnob.setTooltip (advanced ? kAdvancedSendToSumTip : kSumDriveTip);

    // The layout is redone because Dry/Wet has appeared or gone, and the Cohesion box is repainted
    // since its contents differ.
    resized();
    repaint (rects.cohesionBox);
}

//==============================================================================
int ZQRSendAudioProcessorEditor::currentBus() const
{
    if (auto* p = parameter (sendparams::kBus))
        return sendstatus::busFromValue (p->convertFrom0to1 (p->getValue()));
    return 0;
}

bool ZQRSendAudioProcessorEditor::sumPresentOnMyBus() const
{
    // busMask comes from the last tick's copy of the status, so this can lag the bridge by up to
    // one tick.
    return sendstatus::hasSumOnBus (status.busMask, currentBus());
}

void ZQRSendAudioProcessorEditor::fixBusMismatch (int bus)
{
    auto* p = parameter (sendparams::kBus);
    if (p == nullptr)
        return;

    // The gesture brackets a single write so the host records it as one change. The Bus is clamped
    // first, e.g. 20 becomes 15.
    p->beginChangeGesture();
    p->setValueNotifyingHost (p->convertTo0to1 ((float) juce::jlimit (0, 15, bus)));
    p->endChangeGesture();
    busChip.repaint();
    repaint();
}

void ZQRSendAudioProcessorEditor::openMismatchDialog (int targetBus)
{
    // Tests install a launcher to observe these calls; otherwise the real dialog opens with the
    // current and target Bus.
    if (mismatchDialogLauncher)
        mismatchDialogLauncher (currentBus(), targetBus);
    else
        busmismatchdialog::show (*this, currentBus(), targetBus);
}

void ZQRSendAudioProcessorEditor::sweepBridgeIfDue (juce::uint32 nowMs)
{
    // Slots of hosts that crashed are recovered while someone has a Send window open.
    if (sweptOnce && (juce::uint32) (nowMs - lastSweepMs) < kSweepIntervalMs)
        return;
    // sweptOnce makes the first call sweep no matter what lastSweepMs holds. The unsigned
    // difference keeps the interval right across a counter wrap: last 4294967000 and now 400 give
    // 696, so that call is not due.
    sweptOnce = true;
    lastSweepMs = nowMs;
    audiobridge::sweepDeadOwners();
}

void ZQRSendAudioProcessorEditor::timerCallback()
{
    // One copy per tick; everything below and every paint until the next tick reads this copy.
    status = readEditorStatus (processor);
    const auto nowMs = millisecondClock();

    updateButton.setVisible (zqrupdate::isUpdateAvailable());

    // A host or preset change of "advanced" arrives through the attachment without a click.
    if (advancedButton.getToggleState() != advancedShown)
        updateAdvancedControls();

    // The meter holds while no decisions from the Sum arrive, and it is repainted only when that
    // changes.
    const auto hold = ! status.decisionRead;
    if (grMeter.hold != hold)
    {
        grMeter.hold = hold;
        grMeter.repaint();
    }
    grMeter.setGainReductionDb (status.grLeftDb, status.grRightDb);
    // The caption is rebuilt every tick because the Adaptive ratio can move while nothing in the
    // cache changes.
    grMeter.label = sendstatus::meterCaption (status.mode, status.decisionRead, status.maxEffectiveRatio);
    grMeter.shortLabel = shortMeterCaption (grMeter.label);
    grMeter.repaint();

    // The lamps can be lit only while decisions arrive. Each repaint area is the lamp grown by its
    // own width on every side, so the caption drawn around the lamp is redrawn as well.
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
    // A negative result means no dialog this tick; otherwise it names the Bus whose Sum the dialog
    // should offer.
    const auto target = mismatchWatch.update (status.busMask, bus, nowMs);
    if (target >= 0)
        openMismatchDialog (target);

    sweepBridgeIfDue (nowMs);

    // The cache holds only what the strips and chips depend on, since the meter and lamps
    // repainted themselves above. The name revision stands for the track name, so the text itself
    // is never compared.
    StatusCache now;
    now.bus = bus;
    now.flags = sendstatus::packFlags (sumPresentOnMyBus(), status.decisionRead, bypassButton.getToggleState(),
                                       status.nullActive);
    now.mode = status.mode;
    now.mask = status.busMask;
    now.position = trackNumber();
    now.nameRevision = processor.getTrackName().revision();
    if (now == statusCache)
        return;
    statusCache = now;
    busChip.repaint();
    repaint();
}

//==============================================================================
int ZQRSendAudioProcessorEditor::trackNumber() const
{
    // Shown once the Send has counted itself on the Bus; the number is its slot's, the same
    // the Sum's tile for this track carries.
    return status.myIndex > 0 ? audiobridge::trackNumberOfSlot (processor.getSlot()) : 0;
}

juce::String ZQRSendAudioProcessorEditor::statusLineText() const
{
    // This gives the single full sentence; paint uses statusLineWordings, which also supplies
    // shorter forms.
    return sendstatus::statusLine (sumPresentOnMyBus(), currentBus(), trackNumber(), processor.getTrackName().text());
}

juce::String ZQRSendAudioProcessorEditor::modeChipText() const
{
    return sendstatus::modeChipText (sumPresentOnMyBus(), status.nullActive, status.mode);
}

juce::String ZQRSendAudioProcessorEditor::latencyText() const
{
    return sendstatus::latencyText (processor.getLatencySamples(), processor.getSampleRate());
}

juce::Array<int> ZQRSendAudioProcessorEditor::listedSumBuses() const
{
    // Chips for other Buses appear only while this Bus has no Sum: at most kMaxSumChips of them,
    // lowest Buses first.
    if (sumPresentOnMyBus())
        return {};
    return sendstatus::sumBuses (status.busMask, sendlayout::kMaxSumChips);
}

void ZQRSendAudioProcessorEditor::paint (juce::Graphics& g)
{
    using namespace sendpaint;
    const auto s = rects.scale;
    const auto width = getWidth();
    const auto px = [s] (sendlayout::DesignRect r) { return sendlayout::toPixels (r, s); };
    // px turns design rects into pixels at the current scale, and h does the same for font
    // heights.
    const auto h = [s] (float designHeight) { return (float) (designHeight * s); };

    // Face colour first so the window stays opaque even without artwork.
    g.fillAll (zqrui::kFace);
    if (backplate.isValid())
        g.drawImage (backplate, getLocalBounds().toFloat());

    // A design rect with zero x and zero width is widened to the editor's width, so its text
    // centres across the whole window.
    drawCentredText (g, sendstatus::brandLine(), px ({ 0.0f, 88.0f, 0.0f, 22.0f }).withWidth (width), h (14.0f),
                     zqrui::kCreamDim);
    drawCentredText (g, { "BUS" }, rects.busCaption, h (17.0f), zqrui::kCreamDim);

    const auto sumPresent = sumPresentOnMyBus();
    // The strip gets the full sentence and its shorter fallbacks, longest first.
    drawStatusStrip (g, rects.statusStrip, sumPresent, statusLineWordings(), s);
    if (processor.getTrackName().hasColour())
        drawTrackColourBar (g, rects.statusStrip, processor.getTrackName().colour(), s);
    const auto buses = listedSumBuses();
    // The left edges depend on how many chips there are, so the row is laid out for exactly that
    // count.
    const auto lefts = sendlayout::sumChipLeftEdges (buses.size());
    for (int i = 0; i < buses.size(); ++i)
        drawSumChip (g, px ({ lefts[i], sendlayout::kSumRow.getY(), sendlayout::kSumChipWidth,
                              sendlayout::kSumRow.getHeight() }),
                     buses[i], s);

    const auto trimBottom = (float) (sendlayout::kTrimKnob.getBottom());
    // The caption sits 8 design units below the trim knob and its value 34 units below.
    drawCentredText (g, { "INPUT TRIM", "TRIM" }, px ({ 0.0f, trimBottom + 8.0f, 0.0f, 24.0f }).withWidth (width), h (19.0f),
                     zqrui::kCream.withAlpha (0.9f));
    drawCentredText (g, { valueText (sendparams::kInputTrim) },
                     px ({ 0.0f, trimBottom + 34.0f, 0.0f, 26.0f }).withWidth (width), h (21.0f), zqrui::kBrass);

    drawSectionBox (g, rects.linkBox, "LR LINK", s);
    drawSectionBox (g, rects.cohesionBox, "COHESION", s);
    drawSectionBox (g, rects.detectorBox, "DETECTOR SIDECHAIN", s);
    for (const auto& c : knobCaptions())
        drawKnobCaption (g, c.knobBounds, shortKnobLabels (c.label), c.value, c.dimmed ? zqrui::kCreamDim : zqrui::kBrass, s);

    // Lamp captions may spread sideways up to the meter, never under it.
    const auto meterGap = (float) juce::roundToInt (4.0 * s);
    drawLamp (g, rects.attackLamp, lampAttack, zqrui::kAmber, { "ATTACK", "ATK" },
              2.0f * ((float) rects.meter.getX() - meterGap - (float) rects.attackLamp.getCentreX()), s);
    // The same measure is mirrored for the release lamp, to the right of the meter.
    drawLamp (g, rects.releaseLamp, lampRelease, zqrui::kTeal, { "RELEASE", "REL" },
              2.0f * ((float) rects.releaseLamp.getCentreX() - (float) rects.meter.getRight() - meterGap), s);

    const auto latency = latencyText();
    // The short form is the text up to the first double space: "50 ms  ·  PDC compensated" gives
    // "50 ms".
    drawModeStrip (g, rects.modeStrip, modeChipText(), sumPresent ? zqrui::kCream : zqrui::kCreamDim,
                   { latency, latency.upToFirstOccurrenceOf ("  ", false, false) }, s);

    // The notice is drawn near the bottom of the window, only while bypass is on.
    if (bypassButton.getToggleState())
        drawCentredText (g, sendstatus::bypassNotice(), px ({ 0.0f, 1720.0f, 0.0f, 18.0f }).withWidth (width),
                         h (15.0f), zqrui::kCreamDim);
}

juce::StringArray ZQRSendAudioProcessorEditor::statusLineWordings() const
{
    // The full sentence, then deliberately shorter ones for a narrow editor.
    const auto bus = juce::String (currentBus());
    const auto dot = juce::String::charToString ((juce::juce_wchar) 0x00b7);
    if (! sumPresentOnMyBus())
        return { statusLineText(), "No Sum on Bus " + bus + "." };
    const auto number = trackNumber();
    // No number yet, because the Send has not counted itself on the Bus.
    if (number <= 0)
        return { statusLineText(), "Sum on Bus " + bus };

    // Example: "Bus 2  ·  Send 3".
    const auto shortLine = "Bus " + bus + "  " + dot + "  Send " + juce::String (number);
    const auto& name = processor.getTrackName().text();
    if (name.isEmpty())
        return { statusLineText(), shortLine };

    // A long name is shortened to one line of the strip, so that it ends in an ellipsis
    // rather than pushing the number out.
    const auto font = sendpaint::boldFont (zqrui::readable ((float) (21.0 * rects.scale)));
    // The width is the strip's width less 34 scaled design units, never below zero.
    const auto width = (float) juce::jmax (rects.statusStrip.getWidth() - juce::roundToInt (34.0 * rects.scale), 0);
    const auto shown = zqrui::elideToWidth (name, font, width);
    const auto sep = "  " + dot + "  ";
    // There are three wordings: the sentence with the shortened name, the short line with the
    // name, and the short line alone.
    return { sendstatus::statusLine (true, currentBus(), number, shown), shortLine + sep + shown, shortLine };
}

juce::StringArray ZQRSendAudioProcessorEditor::shortKnobLabels (const juce::String& label)
{
    // Only these two labels have a shorter form; every other label has just one entry.
    if (label == "SUM DRIVE") return { label, "DRIVE" };
    if (label == "DRY/WET") return { label, "D/W" };
    return { label };
}

std::vector<ZQRSendAudioProcessorEditor::KnobCaption> ZQRSendAudioProcessorEditor::knobCaptions() const
{
    std::vector<KnobCaption> captions;
    const auto add = [&captions] (const juce::Slider& knob, const char* label, const juce::String& value) {
        // A value counts as dimmed when isOffText treats it as the off end of its range.
        captions.push_back ({ knob.getBounds(), label, value, sendstatus::isOffText (value) });
    };

    add (linkKnob, "LINK", valueText (sendparams::kStereoLink));
    // The captions follow the order LINK, then the Advanced pair or SUM DRIVE, then HPF and LPF.
    if (advancedButton.getToggleState())
    {
        add (dryWetKnob, "DRY/WET", valueText (sendparams::kDryWet));
        add (sendToSumKnob, "TO SUM", valueText (sendparams::kSendToSum));
    }
    else
    {
        // The knob, not the parameter: below 50 the stored value acts as 50 and shows so.
        add (sendToSumKnob, "SUM DRIVE", juce::String (juce::roundToInt (sendToSumKnob.getValue())) + " %");
    }
    add (detHpfKnob, "HPF", valueText (sendparams::kDetHpf));
    add (detLpfKnob, "LPF", valueText (sendparams::kDetLpf));
    return captions;
}

//==============================================================================
void ZQRSendAudioProcessorEditor::setUiScale (float scale) { settings.setUiScale (scale); }
// Each of these setters only forwards to the settings object, which does the work.
void ZQRSendAudioProcessorEditor::setRefreshRate (int hz) { settings.setRefreshRate (hz); }
void ZQRSendAudioProcessorEditor::checkTutorialSeen() { settings.checkTutorialSeen (tutorialCard); }
void ZQRSendAudioProcessorEditor::dismissTutorial (bool remember) { settings.dismissTutorial (tutorialCard, remember); }
void ZQRSendAudioProcessorEditor::showSettingsMenu() { settings.showMenu (settingsButton); }
void ZQRSendAudioProcessorEditor::handleSettingsMenuResult (int itemId) { settings.handleMenuResult (itemId); }
