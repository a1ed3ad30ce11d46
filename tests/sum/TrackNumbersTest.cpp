// One track, one number: whatever the order in which Sends and Sums took their slots, the
// number in a Send's status line is the number on the Sum's tile for that track.

#include "SumRig.h"
#include "send/editor/ZQRSendEditor.h"
#include "send/ZQRSendProcessor.h"
#include "sum/editor/ZQRConnectionPanel.h"
#include "support/TestImages.h"
#include "support/TestPlayHead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
// Registered during static initialisation, so it wraps every test here; the editors and panels
// built below are GUI components.
const auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new zqrtest::JuceGuiEnvironment);

constexpr int kBlock = 256;
constexpr double kRate = 48000.0;

// The number after "Send " in a text, 0 when there is none.
int numberIn (const juce::String& text)
{
    const auto at = text.indexOf ("Send ");
    // getIntValue reads the leading digits of what follows, so "Send 3 active" gives 3; only the
    // first "Send " counts.
    return at < 0 ? 0 : text.substring (at + 5).getIntValue();
}

struct Layout
{
    const char* what;
    // In the order instances are created: 's' a Send, 't' a copy of the last Send (its twin),
    // 'S' a Sum, 'x' a slot held by another program until all are made, 'r' the first Send
    // removed again.
    const char* order;
};

// Owns the instances in the order they were created, shares one play head among them all, and
// keeps a sample position that carries over between run calls.
struct Instances
{
    std::vector<std::unique_ptr<ZQRSendProcessor>> sends;
    std::vector<std::unique_ptr<ZQRSumProcessor>> sums;
    zqrtest::TestPlayHead head;
    int64_t position = 0;

    ~Instances()
    {
        for (auto& s : sends)
            s->setPlayHead (nullptr);
        for (auto& s : sums)
            s->setPlayHead (nullptr);
    }

    void build (const char* order)
    {
        std::vector<int> held;
        for (const char* c = order; *c != '\0'; ++c)
        {
            if (*c == 's' || *c == 't')
            {
                juce::MemoryBlock state;
                // For 't', the last Send's state is saved before the new Send exists and loaded
                // into it before prepareToPlay, so the twin starts as a copy.
                if (*c == 't')
                    sends.back()->getStateInformation (state);
                sends.push_back (std::make_unique<ZQRSendProcessor>());
                if (*c == 't')
                    sends.back()->setStateInformation (state.getData(), (int) state.getSize());
                sends.back()->setPlayHead (&head);
                sends.back()->prepareToPlay (kRate, kBlock);
            }
            else if (*c == 'S')
            {
                sums.push_back (std::make_unique<ZQRSumProcessor>());
                sums.back()->setPlayHead (&head);
                sums.back()->prepareToPlay (kRate, kBlock);
            }
            else if (*c == 'x')
            {
                // Held slots are released only after the whole order is built, so the instances
                // made meanwhile skip them.
                held.push_back (audiobridge::claimSlot (15));
            }
            else if (*c == 'r')
            {
                // Detached from the play head before the Send is destroyed, because the head
                // outlives it.
                sends.front()->setPlayHead (nullptr);
                sends.erase (sends.begin());
            }
        }
        for (int slot : held)
            audiobridge::releaseSlot (slot);
    }

    void run (int blocks)
    {
        juce::MidiBuffer midi;
        // Each block sets the shared position, feeds every Send the same 0.3-amplitude sine on
        // both channels, then gives every Sum a silent buffer; Sends are always processed before
        // Sums within a block.
        for (int b = 0; b < blocks; ++b, position += kBlock)
        {
            head.set (position);
            for (auto& s : sends)
            {
                juce::AudioBuffer<float> buffer (2, kBlock);
                for (int k = 0; k < kBlock; ++k)
                    buffer.setSample (0, k, 0.3f * (float) std::sin (0.05 * (double) (position + k)));
                buffer.copyFrom (1, 0, buffer, 0, 0, kBlock);
                s->processBlock (buffer, midi);
            }
            for (auto& s : sums)
            {
                juce::AudioBuffer<float> blank (2, kBlock);
                blank.clear();
                s->processBlock (blank, midi);
            }
        }
    }
};

class TrackNumbers : public ::testing::TestWithParam<Layout>
{
};

TEST_P (TrackNumbers, ASendsStatusLineAndItsTileOnEverySumCarryOneNumber)
{
    const auto& layout = GetParam();
    Instances group;
    group.build (layout.order);
    // Forty blocks of 256 samples, 10240 samples in all at 48 kHz.
    group.run (40);

    // What each Send's editor says, by the Send's slot.
    std::map<int, int> sendNumberBySlot;
    for (auto& send : group.sends)
    {
        ASSERT_GE (send->getSlot(), 0) << layout.what;
        ZQRSendAudioProcessorEditor editor (*send);
        // The timer is stopped and its callback called once by hand, so the status line is
        // refreshed exactly once, here.
        editor.stopTimer();
        editor.timerCallback();
        const int number = numberIn (editor.statusLineText());
        EXPECT_GT (number, 0) << layout.what << ": " << editor.statusLineText();
        // Each Send's number must be positive and not already used by an earlier Send.
        for (const auto& [otherSlot, otherNumber] : sendNumberBySlot)
            EXPECT_NE (otherNumber, number) << layout.what << ": two tracks share a number (slots " << otherSlot << ", "
                                            << send->getSlot() << ")";
        sendNumberBySlot[send->getSlot()] = number;
    }

    for (auto& sum : group.sums)
    {
        ZQRConnectionPanel panel (*sum);
        // The periodic callback is cleared and sample is called directly, so the tiles show this
        // moment only.
        panel.onceASecond = nullptr;
        panel.sample();
        const auto tiles = panel.tiles();
        EXPECT_FALSE (tiles.empty()) << layout.what;
        for (const auto& tile : tiles)
        {
            // Every tile must name a slot that one of these Sends occupies, and the number in its
            // title must equal that Send's status-line number.
            const auto found = sendNumberBySlot.find (tile.slot);
            ASSERT_NE (found, sendNumberBySlot.end()) << layout.what << ": a tile for slot " << tile.slot << " without a Send";
            // tileTitle gets only the slot and an empty second argument, so the number here
            // depends on the slot alone.
            EXPECT_EQ (numberIn (ZQRConnectionPanel::tileTitle (tile.slot, {})), found->second)
                << layout.what << ": the Send in slot " << tile.slot << " and its tile on the Sum in slot " << sum->getMySlot();
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Layouts, TrackNumbers,
                          ::testing::Values (Layout { "Sum in the lowest slot", "Ssss" },
                                             Layout { "Sends below and above the Sum", "ssSss" },
                                             Layout { "Sum above every Send", "sssS" },
                                             Layout { "twins", "stsS" },
                                             Layout { "two Sums", "sSsSs" },
                                             Layout { "gaps left by other programs", "xsxSxs" },
                                             Layout { "the first Send removed, its slot taken again", "ssrSs" }),
                          [] (const auto& info)
                          {
                              // gtest parameter names allow only letters, digits and underscores,
                              // so every other character becomes '_', for example "Sum in the
                              // lowest slot" becomes Sum_in_the_lowest_slot.
                              std::string n;
                              for (const char* p = info.param.what; *p != '\0'; ++p)
                                  n += std::isalnum ((unsigned char) *p) ? *p : '_';
                              return n;
                          });
} // namespace
