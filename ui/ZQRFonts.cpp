/*
 * Builds the kit's fonts from the platform's default sans-serif and monospaced names. An italic
 * sans request is resolved to a slanted style the default family actually has installed, looked up
 * once per weight and then reused. When the family has no such style, the plain request with its
 * italic flag goes to JUCE unchanged.
 */
#include "ui/ZQRFonts.h"

namespace zqrui
{
namespace
{
// The installed style of the default sans family that is slanted and as bold as asked;
// empty when the family has none.
juce::String slantedStyle (bool bold)
{
    // The family name is taken from the typeface actually resolved, so the style lookup searches
    // that face's real styles.
    const auto family = juce::Font (juce::Font::getDefaultSansSerifFontName(), 10.0f, juce::Font::plain)
                            .getTypefacePtr()->getName();

    for (const auto& style : juce::Font::findAllTypefaceStyles (family))
    {
        const bool slanted = style.containsIgnoreCase ("Italic") || style.containsIgnoreCase ("Oblique");
        const bool heavy = style.containsIgnoreCase ("Bold");
        // The first slanted style of the requested weight wins; condensed variants are skipped.
        if (slanted && heavy == bold && ! style.containsIgnoreCase ("Condensed"))
            return family + "\n" + style;
    }
    return {};
}
} // namespace

juce::Font sansFont (float height, int styleFlags)
{
    if ((styleFlags & juce::Font::italic) != 0)
    {
        // Function-local statics: each lookup runs on the first italic request only. The match
        // packs family and style separated by a newline, split apart below.
        static const juce::String boldSlanted = slantedStyle (true), plainSlanted = slantedStyle (false);
        const auto& match = (styleFlags & juce::Font::bold) != 0 ? boldSlanted : plainSlanted;

        if (match.isNotEmpty())
            return juce::Font (match.upToFirstOccurrenceOf ("\n", false, false),
                               match.fromFirstOccurrenceOf ("\n", false, false), height);
    }

    return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, styleFlags);
}

juce::Font monoFont (float height, int styleFlags)
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, styleFlags);
}
} // namespace zqrui
