/*
 * Paints the parameter knobs in layers: a faint full-range track, an accent arc for the value, a
 * gradient face overlaid with a grain tile, a rim and inner shadow ring, then a cream pointer and
 * an accent dot, all inside a 45% transparency layer when disabled. The grain tile is built once
 * from a fixed seed, so every knob shows the same grain. configureSlider sets the ±150 degree
 * rotary range and drag behaviour that the angles passed to drawRotarySlider come from.
 */
#include "ui/QBKnob.h"

namespace
{
const juce::Colour kPointerCream { 0xfff3ecd8 };
const juce::Colour kRim { 0xff2a2118 };

juce::Image makeGrain()
{
    juce::Image image (juce::Image::ARGB, 96, 96, true);
    juce::Random random (qb::kGrainSeed);

    for (int y = 0; y < 96; ++y)
    {
        for (int x = 0; x < 96; ++x)
        {
            const auto v = random.nextFloat();
            // Squaring the random value pushes most pixels towards transparent; the darkest reach
            // alpha 70 of 255.
            image.setPixelAt (x, y, kRim.withAlpha ((juce::uint8) (70.0f * v * v)));
        }
    }

    return image;
}

void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float from, float to, float width)
{
    juce::Path arc;
    // Angles run clockwise from 12 o'clock, the same convention along uses.
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Point<float> along (float cx, float cy, float radius, float angle)
{
    // sin for x and minus cos for y, so angle 0 points straight up and positive angles turn
    // clockwise.
    return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
}
} // namespace

const juce::Image& qb::grainTexture()
{
    // A function-local static: built on the first call and kept for the rest of the process.
    static const juce::Image grain = makeGrain();
    return grain;
}

void QBKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float startAngle, float endAngle, juce::Slider& slider)
{
    const auto size = (float) juce::jmin (width, height);
    const auto cx = (float) x + (float) width / 2.0f;
    const auto cy = (float) y + (float) height / 2.0f;

    const auto& props = slider.getProperties();
    auto accent = props.contains (qb::kAccentColour)
                      ? juce::Colour ((juce::uint32) (int) props[qb::kAccentColour])
                      : juce::Colour (kDefaultAccent);
    if (slider.isMouseButtonDown())
        accent = accent.brighter (0.04f);
    const bool bipolar = props.getWithDefault (qb::kBipolar, false);

    // For an 80 px knob: track 6, arc radius 40 - 3 - 1 = 36 (the stroke stays 1 px inside the
    // bounds), face radius 36 - 5.4 = 30.6.
    const auto track = juce::jmax (0.075f * size, 2.0f);
    const auto arcRadius = size / 2.0f - track / 2.0f - 1.0f;
    const auto faceRadius = arcRadius - 0.9f * track;
    const auto angle = startAngle + sliderPos * (endAngle - startAngle);

    // A transparency layer, not Graphics::setOpacity: the latter only lasts until the next
    // setColour, which would leave a disabled knob at full strength.
    const bool disabled = ! slider.isEnabled();
    if (disabled)
        g.beginTransparencyLayer (0.45f);

    g.setColour (kPointerCream.withAlpha (0.14f));
    strokeArc (g, cx, cy, arcRadius, startAngle, endAngle, track);

    auto from = startAngle, to = angle;
    // A bipolar knob's arc runs from the centre of the range towards the value, on either side.
    if (bipolar)
    {
        const auto mid = startAngle + (endAngle - startAngle) / 2.0f;
        from = juce::jmin (mid, angle);
        to = juce::jmax (mid, angle);
    }
    // Skips an arc of almost no length, such as a bipolar knob at its centre or a plain knob at
    // its minimum.
    if (std::abs (to - from) > 0.001f)
    {
        g.setColour (accent);
        strokeArc (g, cx, cy, arcRadius, from, to, track);
    }

    const juce::Rectangle<float> face (cx - faceRadius, cy - faceRadius, 2.0f * faceRadius, 2.0f * faceRadius);
    juce::ColourGradient faceGradient (juce::Colour (0xff4a4233), cx - 0.32f * faceRadius, cy - 0.44f * faceRadius,
                                       juce::Colour (0xff1c1811), cx, cy, true);
    faceGradient.addColour (0.55, juce::Colour (0xff2f291f));
    g.setGradientFill (faceGradient);
    g.fillEllipse (face);

    // Anchored at the face's top-left corner, so the grain moves with the knob instead of staying
    // fixed to the window.
    g.setTiledImageFill (qb::grainTexture(), (int) face.getX(), (int) face.getY(), 0.55f);
    g.fillEllipse (face);

    g.setColour (kRim);
    g.drawEllipse (face, 1.5f);
    // The dark ring sits 1.5 px inside the rim, clamped so a tiny face gets no negative diameter.
    const auto inner = juce::jmax (2.0f * faceRadius - 3.0f, 0.0f);
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.drawEllipse (cx - faceRadius + 1.5f, cy - faceRadius + 1.5f, inner, inner, 1.5f);

    g.setColour (kPointerCream);
    // The pointer runs from 28% to 86% of the face radius along the value's angle.
    g.drawLine (juce::Line<float> (along (cx, cy, 0.28f * faceRadius, angle), along (cx, cy, 0.86f * faceRadius, angle)),
                juce::jmax (0.045f * size, 1.5f));

    const auto dot = juce::jmax (0.035f * size, 1.3f);
    const auto dotCentre = along (cx, cy, 0.72f * faceRadius, angle);
    g.setColour (accent);
    g.fillEllipse (dotCentre.x - dot, dotCentre.y - dot, 2.0f * dot, 2.0f * dot);

    if (disabled)
        g.endTransparencyLayer();
}

void QBKnobLookAndFeel::configureSlider (juce::Slider& slider)
{
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    // ±2.6179938 radians is ±150 degrees; true stops the drag at both ends instead of wrapping
    // round.
    slider.setRotaryParameters (-2.6179938f, 2.6179938f, true);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider.setVelocityBasedMode (false);
    slider.setMouseDragSensitivity (180);
    slider.setScrollWheelEnabled (true);
}
