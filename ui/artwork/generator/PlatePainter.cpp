/*
 * Paints the plate with JUCE vector drawing in design units. paintFace lays down the base tone,
 * per-section shading and rails. paintJoints adds seams, rail edges and the outer bevel.
 * paintFeature picks one helper per feature kind. Most cut-outs follow one recipe: a light lower
 * lip stroked first, the fill over it, an inner shadow clipped inside, then a dark cut edge on
 * top. Light is taken as coming from above, and only screws draw from the shared random generator,
 * one value each, in feature order.
 */
#include "ui/artwork/generator/PlatePainter.h"
#include "ui/artwork/generator/PlatePalette.h"

#include <cmath>

namespace artwork::painter
{
namespace
{
using namespace artwork::palette;
using Kind = PlateFeature::Kind;
using juce::Colour;
namespace Colours = juce::Colours;
using juce::Path;
using juce::Point;
using juce::Rectangle;

Path roundedRect (Rectangle<float> r, float corner)
{
    Path p;
    p.addRoundedRectangle (r, corner);
    return p;
}

Path circle (Point<float> c, float radius)
{
    Path p;
    p.addEllipse (c.x - radius, c.y - radius, 2 * radius, 2 * radius);
    return p;
}

/** Shadow thrown inwards from the edge of a cut-out, darker at the top where the wall faces away from the light. */
void innerShadow (juce::Graphics& g, const Path& shape, Colour colour, int radius, Point<int> offset)
{
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (shape);

    Path surround;
    // A rectangle larger than the shape by three blur radii plus 8, holed by the shape through
    // even-odd winding, leaves a frame whose offset shadow falls inward across the clipped cut.
    // The margin keeps the frame's outer edge too far away for its blur to reach. With offset (0,
    // 3) the upper inner edge darkens most.
    surround.addRectangle (shape.getBounds().expanded ((float) (radius * 3 + 8)));
    surround.addPath (shape);
    surround.setUsingNonZeroWinding (false);
    juce::DropShadow (colour, radius, offset).drawForPath (g, surround);
}

void dropShadow (juce::Graphics& g, const Path& shape, Colour colour, int radius, Point<int> offset)
{
    juce::DropShadow (colour, radius, offset).drawForPath (g, shape);
}

/** The lit lower lip of a pocket: a light line just below the cut's bottom edge. */
void lowerLip (juce::Graphics& g, const Path& shape, float alpha, float width = 1.6f)
{
    // Stroked before the fill and shifted down by half its width plus 0.4. The fill drawn next
    // hides the stroke along the top, leaving it visible outside the sides and fully below the
    // bottom edge.
    g.setColour (faceTop.withAlpha (alpha));
    g.strokePath (shape, juce::PathStrokeType (width), juce::AffineTransform::translation (0.0f, 0.5f * width + 0.4f));
}

void cutEdge (juce::Graphics& g, const Path& shape, float alpha, float width = 1.3f)
{
    g.setColour (ink.withAlpha (alpha));
    g.strokePath (shape, juce::PathStrokeType (width));
}

// The order matters. The fill covers the lip's inner part, and the edge is stroked last so it
// stays crisp over the shadow.
void pocket (juce::Graphics& g, Rectangle<float> r, float corner, juce::ColourGradient fill, int shadowRadius)
{
    const auto shape = roundedRect (r, corner);
    lowerLip (g, shape, 0.30f);
    g.setGradientFill (fill);
    g.fillPath (shape);
    innerShadow (g, shape, Colours::black.withAlpha (0.62f), shadowRadius, { 0, 3 });
    cutEdge (g, shape, 0.55f);
}

void recessedBox (juce::Graphics& g, const PlateFeature& f)
{
    const auto r = f.area;
    pocket (g, r, f.corner,
            juce::ColourGradient::vertical (bezel2.withAlpha (0.50f), r.getY(), bezel2.withAlpha (0.36f), r.getBottom()),
            10);
}

void buttonTray (juce::Graphics& g, const PlateFeature& f)
{
    const auto r = f.area;
    pocket (g, r, f.corner,
            juce::ColourGradient::vertical (face3.withAlpha (0.80f), r.getY(), face2.withAlpha (0.55f), r.getBottom()),
            7);
}

/** A raised dark frame of width `ring` with a chamfered, lit upper edge. */
void bezelRing (juce::Graphics& g, Rectangle<float> inner, float corner, float ring)
{
    // The frame lies outside `inner`, and its corner grows by `ring` so both curves stay
    // concentric. The Sum readout's corner 10 and ring 6 give an outer corner of 16.
    const auto outer = inner.expanded (ring);
    const auto outerShape = roundedRect (outer, corner + ring);

    // Drawn before the frame so the frame's fill covers the shadow's inner part.
    dropShadow (g, outerShape, Colours::black.withAlpha (0.55f), 9, { 0, 4 });

    g.setGradientFill (juce::ColourGradient::vertical (bezel.brighter (0.25f), outer.getY(), bezel2, outer.getBottom()));
    g.fillPath (outerShape);

    // Chamfer highlight along the top, fading out down the sides.
    g.setGradientFill (juce::ColourGradient::vertical (faceTop.withAlpha (0.65f), outer.getY(),
                                                      faceTop.withAlpha (0.0f), outer.getY() + juce::jmin (60.0f, 0.5f * outer.getHeight())));
    // Inset by 0.8 so the 1.4-wide stroke stays on the frame. The gradient fades it within min(60,
    // half the height), so only the top and upper sides glow.
    g.strokePath (roundedRect (outer.reduced (0.8f), corner + ring - 0.8f), juce::PathStrokeType (1.4f));

    cutEdge (g, outerShape, 0.85f, 1.2f);

    // The inner step down to the glass catches light at the bottom.
    g.setColour (faceTop.withAlpha (0.22f));
    g.strokePath (roundedRect (inner.expanded (1.2f), corner + 1.2f), juce::PathStrokeType (1.2f),
                  juce::AffineTransform::translation (0.0f, 0.8f));
}

void displayWell (juce::Graphics& g, const PlateFeature& f)
{
    const auto r = f.area;
    const auto shape = roundedRect (r, f.corner);

    // Also reached for bezelFrame. A positive ring gets the raised frame, while ring 0, as in the
    // Send's wells, gets only the pocket lip.
    if (f.ring > 0.0f)
        bezelRing (g, r, f.corner, f.ring);
    else
        lowerLip (g, shape, 0.34f);

    g.setColour (display);
    g.fillPath (shape);
    innerShadow (g, shape, Colours::black.withAlpha (0.9f), 8, { 0, 3 });

    // Glass: a faint reflection over the upper part.
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (shape);
        g.setGradientFill (juce::ColourGradient::vertical (cream.withAlpha (0.07f), r.getY(),
                                                          cream.withAlpha (0.0f), r.getY() + 0.5f * r.getHeight()));
        g.fillRect (r);
    }

    cutEdge (g, shape, 0.9f, 1.2f);
}

void knobSeat (juce::Graphics& g, const PlateFeature& f)
{
    const auto c = f.area.getCentre();
    // Half the shorter side, with the seat extending `ring` beyond it. The Send trim's 128-square
    // area and ring 7 give radius 64 and a seat of 71.
    const float knobRadius = 0.5f * juce::jmin (f.area.getWidth(), f.area.getHeight());
    const float seatRadius = knobRadius + f.ring;
    const auto shape = circle (c, seatRadius);

    lowerLip (g, shape, 0.32f);
    // The radial centre sits 0.6 seat radii above the middle, with the gradient reaching the
    // seat's bottom. This makes the dish darkest in its upper part.
    g.setGradientFill (juce::ColourGradient (bezel2.withAlpha (0.75f), c.x, c.y - 0.6f * seatRadius,
                                             bezel2.withAlpha (0.45f), c.x, c.y + seatRadius, true));
    g.fillPath (shape);
    innerShadow (g, shape, Colours::black.withAlpha (0.75f), 6, { 0, 3 });
    cutEdge (g, shape, 0.6f);

    if (! f.scale)
        return;

    // Eleven ticks over the knob's ±150° sweep, longer at the ends and the middle.
    const float inner = seatRadius + 3.0f;
    // Angles run from -150 to +150 in steps of 30, with i 0, 5 and 10 as the major ticks. For the
    // 71 seat, ticks start at 74. A major tick ends at 74 + max(6, 7.68) = 81.68, and a minor one
    // at 78.48.
    for (int i = 0; i <= 10; ++i)
    {
        const bool major = i % 5 == 0;
        const float angle = juce::degreesToRadians (-150.0f + 30.0f * (float) i);
        const float outer = inner + (major ? juce::jmax (6.0f, 0.12f * knobRadius) : juce::jmax (3.5f, 0.07f * knobRadius));
        // Angle 0 points straight up and positive angles turn clockwise, since y grows downward.
        const Point<float> dir (std::sin (angle), -std::cos (angle));

        g.setColour (cream.withAlpha (major ? 0.42f : 0.24f));
        g.drawLine ({ c + dir * inner, c + dir * outer }, major ? 1.8f : 1.4f);
    }
}

void metalDisc (juce::Graphics& g, Point<float> c, float radius)
{
    g.setGradientFill (juce::ColourGradient (steelHi, c.x - 0.4f * radius, c.y - 0.5f * radius,
                                             steelLo, c.x + 0.3f * radius, c.y + 1.1f * radius, true));
    g.fillPath (circle (c, radius));
}

void lampSocket (juce::Graphics& g, const PlateFeature& f)
{
    const auto c = f.area.getCentre();
    // The radius comes from the width only, and every lamp area in the layouts is square.
    const float lampRadius = 0.5f * f.area.getWidth();
    const float outer = lampRadius + f.ring;

    dropShadow (g, circle (c, outer), Colours::black.withAlpha (0.6f), 4, { 0, 2 });
    metalDisc (g, c, outer);

    // A turned groove half way across the ring.
    g.setColour (steelLo.withAlpha (0.7f));
    g.strokePath (circle (c, lampRadius + 0.55f * f.ring), juce::PathStrokeType (0.8f));

    cutEdge (g, circle (c, outer), 0.9f, 1.0f);
    g.setColour (ink);
    g.fillPath (circle (c, lampRadius + 0.5f));
}

void barSlot (juce::Graphics& g, const PlateFeature& f)
{
    // Sum's bar is 10 high with corner 5 and ring 3. It becomes 16 high with corner 8, so its ends
    // are fully round.
    const auto r = f.area.expanded (f.ring);
    const auto shape = roundedRect (r, f.corner + f.ring);
    lowerLip (g, shape, 0.32f);
    g.setColour (ink.withAlpha (0.7f));
    g.fillPath (shape);
    innerShadow (g, shape, Colours::black.withAlpha (0.8f), 3, { 0, 2 });
    cutEdge (g, shape, 0.7f, 1.0f);
}

void ventGrille (juce::Graphics& g, const PlateFeature& f)
{
    // Slot width is twice `corner`, giving round ends, and the pitch is 2.3 widths. Sum's header
    // grille, 224 wide with corner 4, gives slot 8, pitch 18.4 and count floor(216/18.4)+1 = 12.
    // The span is 210.4, so x0 = 182 − 105.2 = 76.8.
    const float slotWidth = 2.0f * f.corner;
    const float step = 2.3f * slotWidth;
    const int count = (int) std::floor ((f.area.getWidth() - slotWidth) / step) + 1;
    const float x0 = f.area.getCentreX() - 0.5f * ((float) (count - 1) * step + slotWidth);

    for (int i = 0; i < count; ++i)
    {
        const Rectangle<float> slot (x0 + (float) i * step, f.area.getY(), slotWidth, f.area.getHeight());
        const auto shape = roundedRect (slot, f.corner);
        lowerLip (g, shape, 0.34f, 1.3f);
        g.setGradientFill (juce::ColourGradient::vertical (Colours::black, slot.getY(), ink.brighter (0.15f), slot.getBottom()));
        g.fillPath (shape);
        cutEdge (g, shape, 0.8f, 1.0f);
    }
}

void screw (juce::Graphics& g, const PlateFeature& f, juce::Random& random)
{
    const auto c = f.area.getCentre();
    const float r = 0.5f * f.area.getWidth();

    // Countersink, then the head sitting in it.
    const auto sink = circle (c, r + 2.2f);
    // The countersink is 2.2 wider than the head and drawn first, so the head's shadow and metal
    // land in it.
    lowerLip (g, sink, 0.35f, 1.2f);
    g.setColour (ink.withAlpha (0.55f));
    g.fillPath (sink);

    dropShadow (g, circle (c, r), Colours::black.withAlpha (0.7f), 3, { 1, 2 });
    metalDisc (g, c, r);
    cutEdge (g, circle (c, r), 0.8f, 1.0f);

    // Cross recess at a random turn, as screws are never driven to the same angle.
    const float angle = random.nextFloat() * juce::MathConstants<float>::pi;
    const auto turn = juce::AffineTransform::rotation (angle, c.x, c.y);
    Path cross;
    const float len = 1.15f * r, thick = 0.26f * r;
    cross.addRoundedRectangle (c.x - 0.5f * len, c.y - 0.5f * thick, len, thick, 0.5f * thick);
    cross.addRoundedRectangle (c.x - 0.5f * thick, c.y - 0.5f * len, thick, len, 0.5f * thick);
    // Both bars wind the same way, so non-zero winding fills their overlap where even-odd would
    // hollow the centre.
    cross.setUsingNonZeroWinding (true);
    cross.applyTransform (turn);

    g.setColour (steelHi.withAlpha (0.55f));
    // A light copy 0.7 lower, covered by the dark cross, leaves a lit lower edge in the recess.
    g.fillPath (cross, juce::AffineTransform::translation (0.0f, 0.7f));
    g.setColour (ink.withAlpha (0.9f));
    g.fillPath (cross);

    // Specular glint.
    g.setColour (Colours::white.withAlpha (0.35f));
    g.fillEllipse (c.x - 0.62f * r, c.y - 0.7f * r, 0.55f * r, 0.32f * r);
}
} // namespace

void paintFace (juce::Graphics& g, const PlateLayout& layout)
{
    const float w = (float) layout.canvasWidth, h = (float) layout.canvasHeight;

    g.setGradientFill (juce::ColourGradient::vertical (face.interpolatedWith (faceTop, 0.14f), 0.0f,
                                                      face.interpolatedWith (faceBot, 0.30f), h));
    g.fillRect (0.0f, 0.0f, w, h);

    // Each section is a separate plate; their finishes never match exactly.
    std::vector<float> edges { 0.0f };
    // Section bounds are 0, each seam, then the height, and odd-numbered sections get 3.5% black.
    // The Send's three seams give four sections, with the second and fourth darkened.
    edges.insert (edges.end(), layout.seams.begin(), layout.seams.end());
    edges.push_back (h);
    for (size_t i = 0; i + 1 < edges.size(); ++i)
    {
        const float tone = (i % 2 == 0) ? 0.0f : 0.035f;
        g.setColour (Colours::black.withAlpha (tone));
        g.fillRect (0.0f, edges[i], w, edges[i + 1] - edges[i]);
    }

    // Side rails: darker cheeks that the plate is screwed to.
    const float rw = layout.railWidth;
    for (auto x : { 0.0f, w - rw })
    {
        g.setGradientFill (juce::ColourGradient::horizontal (face3.brighter (0.18f), x, face3.darker (0.1f), x + rw));
        g.fillRect (x, 0.0f, rw, h);
    }
}

void paintJoints (juce::Graphics& g, const PlateLayout& layout)
{
    const float w = (float) layout.canvasWidth, h = (float) layout.canvasHeight;
    const float rw = layout.railWidth;

    for (auto y : layout.seams)
    {
        g.setColour (ink.withAlpha (0.75f));
        g.fillRect (rw, y - 0.9f, w - 2 * rw, 1.8f);
        g.setColour (faceTop.withAlpha (0.30f));
        g.fillRect (rw, y + 0.9f, w - 2 * rw, 1.1f);
    }

    // The rails stand slightly proud of the plate: a shadow line inside, a lit edge on top.
    for (auto x : { rw, w - rw })
    {
        // The shadow band lies 6 units on the plate side of each rail edge and fades inward. The
        // lit line sits on the rail side: 2.2 left of the left edge, 0.8 right of the right one.
        const bool left = x < 0.5f * w;
        g.setGradientFill (juce::ColourGradient::horizontal (Colours::black.withAlpha (left ? 0.45f : 0.0f), left ? x : x - 6.0f,
                                                            Colours::black.withAlpha (left ? 0.0f : 0.45f), left ? x + 6.0f : x));
        g.fillRect (left ? x : x - 6.0f, 0.0f, 6.0f, h);
        g.setColour (ink.withAlpha (0.8f));
        g.fillRect (x - 0.7f, 0.0f, 1.4f, h);
        g.setColour (faceTop.withAlpha (0.35f));
        g.fillRect (left ? x - 2.2f : x + 0.8f, 0.0f, 1.2f, h);
    }

    // Outer edge: a dark border with a lit top and left bevel just inside it.
    g.setColour (ink);
    // drawRect strokes inside the bounds, so the bevel lines start at 2, just inside the border.
    g.drawRect (0.0f, 0.0f, w, h, 2.0f);
    g.setColour (faceTop.withAlpha (0.45f));
    g.fillRect (2.0f, 2.0f, w - 4.0f, 1.4f);
    g.fillRect (2.0f, 2.0f, 1.4f, h - 4.0f);
    g.setColour (Colours::black.withAlpha (0.45f));
    g.fillRect (2.0f, h - 3.4f, w - 4.0f, 1.4f);
    g.fillRect (w - 3.4f, 2.0f, 1.4f, h - 4.0f);
}

void paintFeature (juce::Graphics& g, const PlateFeature& feature, juce::Random& random)
{
    switch (feature.kind)
    {
        case Kind::recessedBox: recessedBox (g, feature); break;
        case Kind::buttonTray:  buttonTray (g, feature); break;
        case Kind::displayWell: displayWell (g, feature); break;
        case Kind::bezelFrame:  displayWell (g, feature); break;
        case Kind::knobSeat:    knobSeat (g, feature); break;
        case Kind::lampSocket:  lampSocket (g, feature); break;
        case Kind::barSlot:     barSlot (g, feature); break;
        case Kind::ventGrille:  ventGrille (g, feature); break;
        case Kind::screw:       screw (g, feature, random); break;
    }
}

} // namespace artwork::painter
