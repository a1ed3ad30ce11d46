/*
 * Post-processes rendered pixels. brush multiplies each pixel by a factor built from row-blurred
 * noise. light applies a vignette and a tinted diagonal sheen. grain adds the same noise to all
 * three channels. Each pass runs through forEachPixel, which works in floats and rounds and clamps
 * back to 0–255.
 */
#include "ui/artwork/generator/PlateTexture.h"

#include <cmath>
#include <vector>

namespace artwork::texture
{
namespace
{
/** Calls fn (x, y, r, g, b) for every pixel with its channels as floats 0..255, and
    stores what fn leaves in them. */
template <typename Fn>
void forEachPixel (juce::Image& image, Fn&& fn)
{
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
        {
            const auto c = data.getPixelColour (x, y);
            float r = c.getRed(), g = c.getGreen(), b = c.getBlue();
            fn (x, y, r, g, b);
            data.setPixelColour (x, y, juce::Colour ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt (r)),
                                                     (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (g)),
                                                     (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (b))));
        }
}

/** Box blur with wrap-around, in place. */
void boxBlur (std::vector<float>& v, int radius)
{
    const int n = (int) v.size();
    std::vector<float> out (v.size());
    float sum = 0.0f;

    // A running sum over 2·radius+1 samples with indices wrapped modulo n. Each step adds the
    // sample entering on the right and drops the one leaving on the left.
    for (int i = -radius; i <= radius; ++i)
        sum += v[(size_t) ((i + n) % n)];

    for (int i = 0; i < n; ++i)
    {
        out[(size_t) i] = sum / (float) (2 * radius + 1);
        sum += v[(size_t) ((i + radius + 1) % n)] - v[(size_t) ((i - radius + n) % n)];
    }

    v.swap (out);
}
} // namespace

void brush (juce::Image& image, juce::Random& random, float strength)
{
    const int w = image.getWidth(), h = image.getHeight();
    std::vector<std::vector<float>> factor ((size_t) h);
    float rowTone = 0.0f;

    for (int y = 0; y < h; ++y)
    {
        std::vector<float> streak ((size_t) w);
        for (auto& s : streak)
            s = random.nextFloat() * 2.0f - 1.0f;

        // Two box passes give a triangular smoothing along the row only, turning the noise into
        // horizontal streaks.
        boxBlur (streak, 18);
        boxBlur (streak, 18);

        // Neighbouring rows share part of their tone, as a brushing pass covers several.
        rowTone = 0.65f * rowTone + 0.35f * (random.nextFloat() * 2.0f - 1.0f);

        auto& row = factor[(size_t) y];
        row.resize ((size_t) w);
        for (int x = 0; x < w; ++x)
        {
            const float fine = random.nextFloat() * 2.0f - 1.0f;
            // With strength 0.035 and each term in [-1, 1], the factor stays within 1 ± 0.035 ×
            // 5.55, about 0.81 to 1.19.
            row[(size_t) x] = 1.0f + strength * (4.5f * streak[(size_t) x] + 0.8f * rowTone + 0.25f * fine);
        }
    }

    forEachPixel (image, [&] (int x, int y, float& r, float& g, float& b)
    {
        const float f = factor[(size_t) y][(size_t) x];
        r *= f; g *= f; b *= f;
    });
}

void light (juce::Image& image)
{
    const float w = (float) image.getWidth(), h = (float) image.getHeight();

    forEachPixel (image, [&] (int x, int y, float& r, float& g, float& b)
    {
        const float nx = (float) x / w - 0.5f, ny = (float) y / h - 0.5f;
        // At the corners nx² + ny² is 0.5, so the vignette falls to about 0.81.
        const float vignette = 1.0f - 0.42f * std::pow (nx * nx + ny * ny, 1.15f);

        // A broad diagonal sheen, as if lit from the upper left.
        const float t = 0.55f * (float) x / w + (float) y / h;
        // Peaks at 0.07 where t = 0.22, and the added light is tinted with blue strongest.
        const float sheen = 0.07f * std::exp (-std::pow ((t - 0.22f) / 0.38f, 2.0f));

        const float f = vignette * (1.0f + sheen);
        r = r * f + 255.0f * sheen * 0.12f;
        g = g * f + 255.0f * sheen * 0.10f;
        b = b * f + 255.0f * sheen * 0.14f;
    });
}

void grain (juce::Image& image, juce::Random& random, float levels)
{
    forEachPixel (image, [&] (int, int, float& r, float& g, float& b)
    {
        // The sum of two uniforms minus one is triangular on (-1, 1), scaled to ±2.5 levels.
        const float n = (random.nextFloat() + random.nextFloat() - 1.0f) * levels;
        r += n; g += n; b += n;
    });
}

} // namespace artwork::texture
