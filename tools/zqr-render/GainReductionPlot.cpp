/*
 * Draws the render's gain-reduction chart and saves it as PNG. drawGainReductionPlot stacks a
 * title, a summed-input level panel and one panel per track, then a shared time axis. In each
 * track panel, reduction hangs from the top edge over a faint copy of the input level. Every
 * series is reduced to one value per pixel column by columnMaxima, so short peaks survive
 * downsampling. Levels map 0..-60 dBFS onto panel height, and reduction maps 0 up to the scale
 * chosen by reductionScaleDb.
 */
#include "tools/zqr-render/GainReductionPlot.h"

#include <cmath>

namespace zqrrender
{
namespace
{
// Layout is in pixels; the width is fixed, and the height is derived from these constants, the
// title lines and the track count.
constexpr int kWidth = 1400, kLeft = 150, kRight = 20, kTitleLineHeight = 26, kInputHeight = 90, kTrackHeight = 100,
              kGap = 8, kAxisHeight = 34, kMaxTitleLines = 3;
constexpr float kLevelRangeDb = 60.0f;

const juce::Colour kBackground (0xff15171c), kPanel (0xff1f232b), kGrid (0xff343a46), kText (0xffd8dce4),
    kDim (0xff8a93a3), kLevel (0xff3d5a80);

juce::Colour trackColour (int index)
{
    static const juce::uint32 colours[] = { 0xffff8f5a, 0xff5ad1ff, 0xffb88cff, 0xff7fe08a, 0xffffd75a, 0xffff6fa9, 0xff4fe3c4 };
    // The seven colours cycle, so track 7 takes track 0's colour again.
    return juce::Colour (colours[(size_t) index % std::size (colours)]);
}

juce::Font font (float height, bool bold = false)
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, bold ? juce::Font::bold : juce::Font::plain);
}

// Largest value of the hops that fall on each pixel column.
std::vector<float> columnMaxima (const std::vector<float>& values, int columns, float empty)
{
    std::vector<float> out ((size_t) columns, empty);
    if (values.empty())
        return out;

    for (int x = 0; x < columns; ++x)
    {
        // Hops map proportionally onto columns, and each column takes the hops in [a, b). Since b
        // is at least a + 1, a column still gets a hop when there are fewer hops than columns. For
        // example, 100 hops over 1230 columns give column 0 hop 0, while 4920 hops give four hops
        // per column.
        const auto a = (size_t) ((double) x / columns * values.size());
        const auto b = juce::jmax (a + 1, (size_t) ((double) (x + 1) / columns * values.size()));
        for (size_t k = a; k < juce::jmin (b, values.size()); ++k)
            out[(size_t) x] = juce::jmax (out[(size_t) x], values[k]);
    }
    return out;
}

void fillLevel (juce::Graphics& g, juce::Rectangle<float> area, const std::vector<float>& levelDb, juce::Colour colour)
{
    const auto columns = columnMaxima (levelDb, (int) area.getWidth(), -1000.0f);
    juce::Path p;
    p.startNewSubPath (area.getX(), area.getBottom());

    for (size_t x = 0; x < columns.size(); ++x)
    {
        // -60 dBFS and below sit on the bottom edge and 0 dBFS and above on the top; -30 dBFS
        // fills half the panel.
        const float norm = juce::jlimit (0.0f, 1.0f, (columns[x] + kLevelRangeDb) / kLevelRangeDb);
        p.lineTo (area.getX() + (float) x, area.getBottom() - norm * area.getHeight());
    }

    p.lineTo (area.getRight(), area.getBottom());
    p.closeSubPath();
    g.setColour (colour);
    g.fillPath (p);
}

juce::Font titleFont() { return font (20.0f, true); }
} // namespace

float reductionScaleDb (const std::vector<PlotTrack>& tracks)
{
    float maxGr = 0;
    for (auto& t : tracks)
        for (auto v : t.reductionDb)
            maxGr = juce::jmax (maxGr, v);
    // A few fixed scales rather than one fitted to each render: plots of the same material
    // with different settings can then be compared by eye.
    for (float scale : { 12.0f, 24.0f, 48.0f })
        if (maxGr <= scale)
            return scale;
    // Above 48 dB the scale is 60, and deeper reduction is clipped at the panel bottom when drawn.
    // A maximum of 13 dB gives a scale of 24.
    return 60.0f;
}

int titleLines (const juce::String& title)
{
    const float available = (float) (kWidth - 16);
    // Takes the one-line width over the available width, adds 10% and clamps to 1..3. A 2000 px
    // title over 1384 px gives ceil(1.59) = 2 lines.
    const int lines = (int) std::ceil (titleFont().getStringWidthFloat (title) / available * 1.1f);
    return juce::jlimit (1, kMaxTitleLines, lines);
}

juce::Image drawGainReductionPlot (const std::vector<PlotTrack>& tracks, const std::vector<float>& inputLevelDb,
                                   double hopSeconds, const juce::String& title)
{
    const int numTracks = (int) tracks.size();
    const int lines = titleLines (title);
    // kTitleHeight varies per image: 18 px of padding plus one line height per title line.
    const int kTitleHeight = 18 + lines * kTitleLineHeight;
    const int height = kTitleHeight + kInputHeight + kGap + numTracks * (kTrackHeight + kGap) + kAxisHeight;
    juce::Image image (juce::Image::RGB, kWidth, height, true);
    juce::Graphics g (image);
    g.fillAll (kBackground);

    const float plotW = (float) (kWidth - kLeft - kRight);
    // Duration comes from the input level's hop count. Each track's reduction is stretched across
    // the width on its own, so it lines up in time only when it has as many hops.
    const double seconds = inputLevelDb.size() * hopSeconds;
    const float scaleDb = reductionScaleDb (tracks);
    const float gridDb = scaleDb / 4.0f;

    // The whole width and as many lines as the settings need: a title is never cut off.
    g.setColour (kText);
    g.setFont (titleFont());
    g.drawFittedText (title, 8, 8, kWidth - 16, lines * kTitleLineHeight, juce::Justification::centredLeft, lines, 1.0f);

    auto drawTimeGrid = [&] (juce::Rectangle<float> area)
    {
        // Spacing grows with length: every 10 s past 60 s, 5 s past 20 s, 2 s past 6 s, else 1 s,
        // so a 20 s demo gets 2 s lines. No line sits on either panel edge.
        const double step = seconds > 60 ? 10.0 : seconds > 20 ? 5.0 : seconds > 6 ? 2.0 : 1.0;
        g.setColour (kGrid);
        for (double t = step; t < seconds; t += step)
            g.drawVerticalLine ((int) (area.getX() + t / seconds * area.getWidth()), area.getY(), area.getBottom());
        return step;
    };

    // Summed input level.
    int y = kTitleHeight;
    {
        juce::Rectangle<float> area ((float) kLeft, (float) y, plotW, (float) kInputHeight);
        g.setColour (kPanel);
        g.fillRect (area);
        drawTimeGrid (area);
        fillLevel (g, area, inputLevelDb, kLevel.brighter (0.4f));
        g.setColour (kText);
        g.setFont (font (15.0f, true));
        g.drawText ("summed input", 8, y + 6, kLeft - 14, 20, juce::Justification::centredLeft);
        g.setColour (kDim);
        g.setFont (font (12.0f));
        g.drawText ("level, 0 to -60 dBFS", 8, y + 26, kLeft - 14, 16, juce::Justification::centredLeft);
        y += kInputHeight + kGap;
    }

    for (int i = 0; i < numTracks; ++i)
    {
        juce::Rectangle<float> area ((float) kLeft, (float) y, plotW, (float) kTrackHeight);
        g.setColour (kPanel);
        g.fillRect (area);
        drawTimeGrid (area);
        fillLevel (g, area, inputLevelDb, kLevel.withAlpha (0.45f));

        // Reduction hangs down from the top edge; a grid line every quarter of the scale.
        g.setColour (kGrid);
        // With a quarter-scale step, a 24 dB scale gets lines at 6, 12 and 18 dB below the top.
        for (float db = gridDb; db < scaleDb; db += gridDb)
            g.drawHorizontalLine ((int) (area.getY() + db / scaleDb * area.getHeight()), area.getX(), area.getRight());

        const auto columns = columnMaxima (tracks[(size_t) i].reductionDb, (int) plotW, 0.0f);
        juce::Path p;
        // The outline starts and ends on the top edge, so the filled shape is the reduction area
        // itself.
        p.startNewSubPath (area.getX(), area.getY());
        for (size_t x = 0; x < columns.size(); ++x)
            p.lineTo (area.getX() + (float) x, area.getY() + juce::jlimit (0.0f, 1.0f, columns[x] / scaleDb) * area.getHeight());
        p.lineTo (area.getRight(), area.getY());
        p.closeSubPath();

        const auto colour = trackColour (i);
        g.setColour (colour.withAlpha (0.55f));
        g.fillPath (p);
        g.setColour (colour);
        g.strokePath (p, juce::PathStrokeType (1.2f));

        float maxGr = 0;
        for (auto v : tracks[(size_t) i].reductionDb)
            maxGr = juce::jmax (maxGr, v);

        g.setColour (colour);
        g.setFont (font (15.0f, true));
        g.drawText (tracks[(size_t) i].name, 8, y + 6, kLeft - 14, 20, juce::Justification::centredLeft);
        g.setColour (kDim);
        g.setFont (font (12.0f));
        g.drawText ("GR 0 to " + juce::String ((int) scaleDb) + " dB", 8, y + 28, kLeft - 14, 16, juce::Justification::centredLeft);
        g.drawText ("max " + juce::String (maxGr, 1) + " dB", 8, y + 46, kLeft - 14, 16, juce::Justification::centredLeft);
        y += kTrackHeight + kGap;
    }

    // Time axis.
    {
        juce::Rectangle<float> area ((float) kLeft, (float) kTitleHeight, plotW, (float) (y - kTitleHeight));
        // Uses the same step rule as drawTimeGrid, so the labels fall on the grid lines.
        const double step = seconds > 60 ? 10.0 : seconds > 20 ? 5.0 : seconds > 6 ? 2.0 : 1.0;
        g.setColour (kDim);
        g.setFont (font (12.0f));
        // The tolerance lets the last label land on the end time despite accumulated rounding.
        // With zero seconds only "0 s" is drawn, at the left edge.
        for (double t = 0; t <= seconds + 1.0e-9; t += step)
        {
            const int x = (int) (area.getX() + (seconds > 0 ? t / seconds : 0.0) * area.getWidth());
            g.drawText (juce::String (t, 0) + " s", x - 30, y + 4, 60, 18, juce::Justification::centred);
        }
    }

    return image;
}

bool writePng (const juce::Image& image, const juce::File& file, juce::String& error)
{
    juce::FileOutputStream stream (file);

    if (! stream.openedOk())
    {
        error = "cannot write " + file.getFullPathName() + ": " + stream.getStatus().getErrorMessage();
        return false;
    }

    juce::PNGImageFormat png;

    if (! png.writeImageToStream (image, stream))
    {
        error = "cannot encode " + file.getFullPathName();
        return false;
    }

    // Status is checked again after flush, so a failure while writing the buffered bytes is
    // reported, not only a failure to open.
    stream.flush();

    if (stream.getStatus().failed())
    {
        error = "failed writing " + file.getFullPathName() + ": " + stream.getStatus().getErrorMessage();
        return false;
    }
    return true;
}
} // namespace zqrrender
