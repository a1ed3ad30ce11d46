// A name from a host, shortened to the room it has: whole when it fits, otherwise a start of
// it cut between whole characters with an ellipsis, never wider than the room.
#include "UiTestSupport.h"

#include "support/TrackNameCases.h"
#include "ui/ZQRElide.h"
#include "ui/ZQRFonts.h"

namespace
{
const auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new uitest::JuceEnvironment);

TEST (Elide, EveryRoomGetsTheNameOrAStartOfItThatFits)
{
    const auto font = zqrui::sansFont (18.0f, juce::Font::bold);
    auto cases = zqrtest::trackNameCases();
    // Marks that take room of their own: a cut in front of one would otherwise look fine.
    cases.push_back ({ "spacing marks", juce::String::fromUTF8 ("a\xcc\x81" "b\xe2\x83\x9d" "c\xef\xb8\x8f" "d").repeatedString (
                                            juce::String::fromUTF8 ("a\xcc\x81" "b\xe2\x83\x9d" "c\xef\xb8\x8f" "d"), 12) });

    for (const auto& c : cases)
    {
        const float full = font.getStringWidthFloat (c.name);
        for (float room = 0.0f; room <= full + 4.0f; room += 1.0f)
        {
            const auto shown = zqrui::elideToWidth (c.name, font, room);
            EXPECT_LE (font.getStringWidthFloat (shown), room + 0.01f) << c.what << " in " << room;
            if (shown.isEmpty())
                continue;
            EXPECT_TRUE (zqrtest::showsNameOrItsStart (shown, c.name)) << c.what << " in " << room;
        }
        EXPECT_EQ (zqrui::elideToWidth (c.name, font, full), c.name) << c.what;
    }
    EXPECT_EQ (zqrui::elideToWidth ("Snare", font, 0.0f), juce::String());
    EXPECT_EQ (zqrui::elideToWidth ({}, font, 0.0f), juce::String());
}
} // namespace
