#include "ui/artwork/generator/PlateLayout.h"

namespace artwork
{
namespace
{
using Kind = PlateFeature::Kind;
using R = juce::Rectangle<float>;

PlateFeature feature (Kind kind, R area, float corner = 0.0f, float ring = 0.0f, bool scale = false)
{
    return { kind, area, corner, ring, scale };
}

PlateFeature screwAt (float cx, float cy, float radius)
{
    return feature (Kind::screw, R (cx - radius, cy - radius, 2 * radius, 2 * radius));
}

void addScrewPairs (PlateLayout& p, float inset, std::initializer_list<float> ys, float radius)
{
    for (auto y : ys)
    {
        p.features.push_back (screwAt (inset, y, radius));
        p.features.push_back (screwAt ((float) p.canvasWidth - inset, y, radius));
    }
}

/** The Sum editor's knob row: four groups over 13 slots of equal width starting at x 58,
    knobs at y 988, the same arithmetic the editor uses to place them. */
void addSumKnobRow (PlateLayout& p)
{
    struct Group { int knobs; bool autoButton; };
    const Group groups[] = { { 4, false }, { 3, true }, { 2, false }, { 3, false } };

    const float unit = 1292.0f / 13.0f;
    const float d = juce::jmin (188.0f, 0.72f * unit);
    const float knobTop = 988.0f;
    const float lampTop = knobTop + d + 36.0f;
    const float lampSide = juce::jmax (0.2f * d, 10.0f);

    std::vector<float> knobCentres;
    float x0 = 58.0f;

    for (auto& g : groups)
    {
        const int slots = g.knobs + (g.autoButton ? 1 : 0);
        const float gw = (float) slots * unit;
        p.features.push_back (feature (Kind::recessedBox, R (x0 + 7.0f, 924.0f, gw - 14.0f, 280.0f), 16.0f));

        for (int k = 0; k < g.knobs; ++k)
            knobCentres.push_back (((float) k + 0.5f) * unit + x0);

        x0 += gw;
    }

    for (auto cx : knobCentres)
        p.features.push_back (feature (Kind::knobSeat, R (cx - d / 2, knobTop, d, d), 0.0f, 5.0f, false));

    // Indicator lamps under threshold (knob 0), attack (knob 4) and release (knob 5);
    // the collapse bar under the collapse knob (knob 3).
    for (int index : { 0, 4, 5 })
    {
        const float cx = knobCentres[(size_t) index];
        p.features.push_back (feature (Kind::lampSocket, R (cx - lampSide / 2, lampTop, lampSide, lampSide), 0.0f, 3.5f));
    }

    const float barWidth = juce::jmax (0.9f * d, 24.0f);
    p.features.push_back (feature (Kind::barSlot, R (knobCentres[3] - barWidth / 2, lampTop, barWidth, 10.0f), 5.0f, 3.0f));
}
} // namespace

PlateLayout sumPlateLayout()
{
    PlateLayout p;
    p.fileName = "backplate_sum.png";
    p.canvasWidth = 1680;
    p.canvasHeight = 1510;
    p.imageWidth = 1323;
    p.imageHeight = 1189;
    p.seed = 0x5a11c0de;
    p.railWidth = 34.0f;
    p.seams = { 1446.0f };

    // Header: vents at the left, the Bus chip, the Bypass/Null pair and the readout window. The
    // gear button overhangs the connection panel, so it gets no pocket of its own.
    p.features.push_back (feature (Kind::ventGrille, R (70.0f, 50.0f, 224.0f, 74.0f), 4.0f));
    p.features.push_back (feature (Kind::buttonTray, R (318.0f, 46.0f, 224.0f, 124.0f), 14.0f));
    p.features.push_back (feature (Kind::buttonTray, R (544.0f, 80.0f, 340.0f, 86.0f), 14.0f));
    p.features.push_back (feature (Kind::displayWell, R (965.0f, 66.0f, 565.0f, 98.0f), 10.0f, 6.0f));

    // Connection panel pocket and the transfer-curve frame.
    p.features.push_back (feature (Kind::recessedBox, R (58.0f, 182.0f, 1564.0f, 276.0f), 14.0f));
    p.features.push_back (feature (Kind::bezelFrame, R (58.0f, 472.0f, 1564.0f, 428.0f), 14.0f, 7.0f));

    addSumKnobRow (p);
    p.features.push_back (feature (Kind::bezelFrame, R (1380.0f, 924.0f, 242.0f, 500.0f), 12.0f, 7.0f));

    // Bottom row: Distribution, Tempo, Cohesion (with the Cohesion knob's seat).
    p.features.push_back (feature (Kind::recessedBox, R (58.0f, 1224.0f, 640.0f, 200.0f), 16.0f));
    p.features.push_back (feature (Kind::recessedBox, R (720.0f, 1224.0f, 410.0f, 200.0f), 16.0f));
    p.features.push_back (feature (Kind::recessedBox, R (1152.0f, 1224.0f, 206.0f, 200.0f), 16.0f));
    p.features.push_back (feature (Kind::knobSeat, R (1187.0f, 1274.0f, 136.0f, 136.0f), 0.0f, 7.0f, true));

    // Footer vents between the corner screws.
    p.features.push_back (feature (Kind::ventGrille, R (58.0f, 1462.0f, 236.0f, 32.0f), 4.0f));
    p.features.push_back (feature (Kind::ventGrille, R (1386.0f, 1462.0f, 236.0f, 32.0f), 4.0f));

    addScrewPairs (p, 17.0f, { 34.0f, 755.0f, 1476.0f }, 11.0f);
    return p;
}

PlateLayout sendPlateLayout()
{
    PlateLayout p;
    p.fileName = "backplate_send.png";
    p.canvasWidth = 560;
    p.canvasHeight = 1744;
    p.imageWidth = 756;
    p.imageHeight = 2079;
    p.seed = 0x5e4dbac4;
    p.railWidth = 30.0f;
    p.seams = { 124.0f, 1211.0f, 1633.0f };

    // Bus chip with its caption, then the status window.
    p.features.push_back (feature (Kind::buttonTray, R (68.0f, 130.0f, 424.0f, 182.0f), 16.0f));
    p.features.push_back (feature (Kind::displayWell, R (44.0f, 322.0f, 472.0f, 48.0f), 9.0f, 0.0f));

    // Input trim, the big knob.
    p.features.push_back (feature (Kind::knobSeat, R (216.0f, 424.0f, 128.0f, 128.0f), 0.0f, 7.0f, true));

    // Section boxes with their fixed knobs. The Cohesion box's knobs move with the
    // advanced switch, so it gets no seats.
    p.features.push_back (feature (Kind::recessedBox, R (44.0f, 624.0f, 472.0f, 186.0f), 14.0f));
    p.features.push_back (feature (Kind::recessedBox, R (44.0f, 822.0f, 472.0f, 186.0f), 14.0f));
    p.features.push_back (feature (Kind::recessedBox, R (44.0f, 1020.0f, 472.0f, 186.0f), 14.0f));
    p.features.push_back (feature (Kind::knobSeat, R (228.0f, 664.0f, 104.0f, 104.0f), 0.0f, 6.0f, true));
    p.features.push_back (feature (Kind::knobSeat, R (128.0f, 1060.0f, 104.0f, 104.0f), 0.0f, 6.0f, true));
    p.features.push_back (feature (Kind::knobSeat, R (328.0f, 1060.0f, 104.0f, 104.0f), 0.0f, 6.0f, true));

    // Meter with its two lamps, then the mode strip.
    p.features.push_back (feature (Kind::bezelFrame, R (155.0f, 1224.0f, 250.0f, 326.0f), 12.0f, 5.0f));
    p.features.push_back (feature (Kind::lampSocket, R (77.5f, 1344.0f, 44.0f, 44.0f), 0.0f, 5.0f));
    p.features.push_back (feature (Kind::lampSocket, R (438.5f, 1344.0f, 44.0f, 44.0f), 0.0f, 5.0f));
    p.features.push_back (feature (Kind::displayWell, R (44.0f, 1562.0f, 472.0f, 34.0f), 8.0f, 0.0f));

    // Bypass and settings buttons.
    p.features.push_back (feature (Kind::buttonTray, R (138.0f, 1660.0f, 260.0f, 52.0f), 14.0f));

    // Vents either side of the (usually hidden) update notice.
    p.features.push_back (feature (Kind::ventGrille, R (48.0f, 26.0f, 108.0f, 44.0f), 3.0f));
    p.features.push_back (feature (Kind::ventGrille, R (404.0f, 26.0f, 108.0f, 44.0f), 3.0f));

    addScrewPairs (p, 15.0f, { 40.0f, 872.0f, 1704.0f }, 9.0f);
    return p;
}

} // namespace artwork
