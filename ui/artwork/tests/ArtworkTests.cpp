// Checks one BinaryData library: its lookup table, the format of every embedded plate, and
// that the plates' dark pockets sit where the editors draw into them. Built once per
// library; ZQR_ARTWORK_CARRIES_SUM says whether the Sum plate is in it.

#include "PngChunks.h"
#include "ui/artwork/BinaryData.h"
#include "ui/artwork/generator/PlateRenderer.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace
{
using artworktest::readBigEndian32;
using artworktest::readPngChunks;

// One embedded plate: its BinaryData symbol name, its original file name, its pixel size, and the
// pointer and byte count the library exports.
struct Plate
{
    const char* name;
    const char* fileName;
    int width, height;          // pixels
    int canvasW, canvasH;       // editor design units the plate is stretched over
    const char* data;
    int size;
};

std::vector<Plate> carriedPlates()
{
    std::vector<Plate> plates;
#if ZQR_ARTWORK_CARRIES_SUM
    plates.push_back ({ "backplate_sum_png", "backplate_sum.png", 1323, 1189, 1680, 1510,
                        BinaryData::backplate_sum_png, BinaryData::backplate_sum_pngSize });
#endif
    // Send is pushed last, so back() is always the Send plate, whichever library is built.
    plates.push_back ({ "backplate_send_png", "backplate_send.png", 756, 2079, 560, 1744,
                        BinaryData::backplate_send_png, BinaryData::backplate_send_pngSize });
    return plates;
}

class ArtworkTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { juce::MessageManager::getInstance(); }
    // Deletes the DeletedAtShutdown singletons before the message manager created in
    // SetUpTestSuite.
    static void TearDownTestSuite() { juce::DeletedAtShutdown::deleteAll(); juce::MessageManager::deleteInstance(); }

    static juce::Image decode (const Plate& plate)
    {
        return juce::ImageCache::getFromMemory (plate.data, plate.size);
    }
};

TEST_F (ArtworkTest, ResourceListHoldsExactlyTheCarriedPlatesInOrder)
{
    const auto plates = carriedPlates();
    // ASSERT rather than EXPECT, so a count mismatch stops the test before the loop indexes past
    // the end of the list.
    ASSERT_EQ (BinaryData::namedResourceListSize, (int) plates.size());

    for (size_t i = 0; i < plates.size(); ++i)
    {
        SCOPED_TRACE (plates[i].name);
        EXPECT_STREQ (BinaryData::namedResourceList[i], plates[i].name);
        EXPECT_STREQ (BinaryData::originalFilenames[i], plates[i].fileName);
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (plates[i].name), plates[i].fileName);

        int size = -1;
        // Expects pointer equality with the exported symbol, so the lookup must hand back that
        // same data pointer.
        EXPECT_EQ (BinaryData::getNamedResource (plates[i].name, size), plates[i].data);
        EXPECT_EQ (size, plates[i].size);
        EXPECT_GT (size, 0);
    }
}

TEST_F (ArtworkTest, LookupMissesGiveNullAndZeroSize)
{
    // Near misses: empty, null, no suffix, wrong case, the original file name, a trailing space,
    // and the size symbol's name. Lookup must match exactly and must not crash on null.
    std::vector<const char*> misses { "", nullptr, "backplate_send", "BACKPLATE_SEND_PNG",
                                      "backplate_send.png", "backplate_send_png ", "backplate_send_pngSize" };
#if ! ZQR_ARTWORK_CARRIES_SUM
    misses.push_back ("backplate_sum_png");   // the Send library must not answer for the Sum plate
#endif

    for (auto* name : misses)
    {
        // SCOPED_TRACE is given a placeholder for the null entry instead of the null pointer
        // itself.
        SCOPED_TRACE (name == nullptr ? "(null)" : name);
        // Starts non-zero, so the test proves that a miss resets size to 0.
        int size = 12345;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);
        EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (name), nullptr);
    }
}

TEST_F (ArtworkTest, PlatesAreIntactOpaqueEightBitRgbPngs)
{
    for (auto& plate : carriedPlates())
    {
        SCOPED_TRACE (plate.name);
        const auto png = readPngChunks (plate.data, plate.size);
        ASSERT_TRUE (png.signatureOk);
        ASSERT_FALSE (png.truncated);
        ASSERT_FALSE (png.chunks.empty());

        // IHDR must come first, with 13 bytes: width and height as big-endian 32-bit values, then
        // one byte each for depth, colour type, compression, filter and interlace.
        const auto& ihdr = png.chunks.front();
        ASSERT_EQ (ihdr.type, "IHDR");
        ASSERT_EQ (ihdr.data.size(), 13u);
        EXPECT_EQ (readBigEndian32 (ihdr.data.data()), (std::uint32_t) plate.width);
        EXPECT_EQ (readBigEndian32 (ihdr.data.data() + 4), (std::uint32_t) plate.height);
        EXPECT_EQ (ihdr.data[8], 8) << "bit depth";
        EXPECT_EQ (ihdr.data[9], 2) << "colour type: RGB without alpha";
        EXPECT_EQ (ihdr.data[10], 0) << "compression";
        EXPECT_EQ (ihdr.data[11], 0) << "filter";
        EXPECT_EQ (ihdr.data[12], 0) << "interlace";

        // The embedded size must end exactly at IEND, with every chunk intact and no
        // transparency smuggled in through a tRNS chunk.
        EXPECT_EQ (png.chunks.back().type, "IEND");
        EXPECT_EQ (png.trailingBytes, 0u);
        for (auto& chunk : png.chunks)
        {
            EXPECT_TRUE (chunk.crcMatches) << chunk.type;
            EXPECT_NE (chunk.type, "tRNS");
        }
    }
}

TEST_F (ArtworkTest, PlatesDecodeToTheirPixelSize)
{
    for (auto& plate : carriedPlates())
    {
        SCOPED_TRACE (plate.name);
        const auto image = decode (plate);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), plate.width);
        EXPECT_EQ (image.getHeight(), plate.height);
        // Must match the opaque RGB colour type checked in the PNG header.
        EXPECT_FALSE (image.hasAlphaChannel());
    }
}

// Maps a design-unit point onto the plate's pixels and averages the brightness of the 5×5 patch
// around it. For example, Send's status strip at (280, 346) gives pixel (378, 412), since 280 ×
// 756 / 560 = 378 and 346 × 2079 / 1744 ≈ 412.46. The result is a sum over 25 pixels.
float luminanceAt (const juce::Image& image, const Plate& plate, float designX, float designY)
{
    // Average a small patch, so grain does not decide the comparison.
    const int cx = juce::roundToInt (designX * (float) plate.width / (float) plate.canvasW);
    const int cy = juce::roundToInt (designY * (float) plate.height / (float) plate.canvasH);
    float sum = 0.0f;
    int n = 0;
    for (int y = cy - 2; y <= cy + 2; ++y)
        for (int x = cx - 2; x <= cx + 2; ++x, ++n)
            sum += image.getPixelAt (x, y).getPerceivedBrightness();
    return sum / (float) n;
}

TEST_F (ArtworkTest, DarkPocketsSitUnderTheEditorsDisplaysAndBoxes)
{
    // Probes name their plate, so one table serves both libraries, and probes for a plate that
    // isn't carried are skipped.
    struct Probe { const char* plate; const char* what; float x, y; };
    // Design-unit points inside areas the editors leave see-through, against a point of open face.
    const Probe wells[] = {
        { "backplate_sum_png",  "readout window",     1247, 115 },
        { "backplate_sum_png",  "connection panel",    840, 320 },
        { "backplate_sum_png",  "transfer curve",      840, 686 },
        { "backplate_sum_png",  "meter",              1500, 1300 },
        { "backplate_sum_png",  "Dynamics box",        260, 1170 },
        { "backplate_sum_png",  "Cohesion box",       1170, 1240 },
        { "backplate_send_png", "status strip",        280, 346 },
        { "backplate_send_png", "LR LINK box",         100, 790 },
        { "backplate_send_png", "meter",               280, 1400 },
        { "backplate_send_png", "ATTACK lamp",          99.5f, 1366 },
        { "backplate_send_png", "mode strip",          280, 1579 },
    };
    const Probe openFace[] = {
        { "backplate_sum_png",  "face",  930, 32 },
        { "backplate_send_png", "face",  280, 100 },
    };

    for (auto& plate : carriedPlates())
    {
        const auto image = decode (plate);
        ASSERT_TRUE (image.isValid());
        // Each carried plate has one open-face probe. If none matched, face would stay 0 and every
        // well check would fail.
        float face = 0.0f;
        for (auto& probe : openFace)
            if (juce::String (probe.plate) == plate.name)
                face = luminanceAt (image, plate, probe.x, probe.y);

        for (auto& probe : wells)
            if (juce::String (probe.plate) == plate.name)
                EXPECT_LT (luminanceAt (image, plate, probe.x, probe.y), 0.8f * face) << plate.name << ": " << probe.what;
    }
}

TEST_F (ArtworkTest, PaintingIsRepeatableAndWhatWasEmbedded)
{
    // A plate that changes from build to build would defeat caching and reproducible builds.
    const auto layout = artwork::sendPlateLayout();
    // Two renders from the same layout must agree pixel for pixel, and both must equal the decoded
    // embedded Send plate.
    const auto painted = artwork::renderPlate (layout);
    const auto again = artwork::renderPlate (layout);
    const auto embedded = decode (carriedPlates().back());
    ASSERT_TRUE (embedded.isValid());

    int differences = 0;
    // Samples every third pixel in each direction to keep the test short.
    for (int y = 0; y < painted.getHeight(); y += 3)
        for (int x = 0; x < painted.getWidth(); x += 3)
        {
            const auto p = painted.getPixelAt (x, y).getARGB();
            // Each sample adds 0, 1 or 2: one for a repaint mismatch and one for a mismatch with
            // the embedded plate.
            differences += (p != again.getPixelAt (x, y).getARGB()) + (p != embedded.getPixelAt (x, y).getARGB());
        }

    EXPECT_EQ (differences, 0);
}

#if ZQR_ARTWORK_CARRIES_SUM
TEST_F (ArtworkTest, WritesPreviewsAtTheEditorsDefaultSize)
{
    const auto* dir = std::getenv ("ZQR_TEST_OUTPUT_DIR");
    // Previews are written only when an output directory is given; otherwise the test is skipped
    // rather than failed.
    if (dir == nullptr)
        GTEST_SKIP() << "ZQR_TEST_OUTPUT_DIR not set";

    // Default UI scale 0.5: the editors open at half their design size.
    for (auto& plate : carriedPlates())
    {
        const auto image = decode (plate);
        // Half the canvas size. For example, Sum 1680×1510 becomes 840×755 and Send 560×1744
        // becomes 280×872.
        const auto preview = image.rescaled (plate.canvasW / 2, plate.canvasH / 2, juce::Graphics::highResamplingQuality);
        const auto file = juce::File (dir).getChildFile (juce::String ("artwork_preview_") + plate.fileName);
        // juce::FileOutputStream appends to an existing file, so the old preview is deleted first
        // to avoid stacking PNG data.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (preview, out));
    }
}
#endif
} // namespace
