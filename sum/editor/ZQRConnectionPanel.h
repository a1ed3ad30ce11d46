#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class ZQRSumProcessor;

// The panel under the Sum editor's header: one tile per Send publishing on the Sum's Bus,
// with a 4-second input-level trace and reduction and output bars. Sends that just left the
// Bus stay for a while as stale tiles; with none at all it names the Buses that do have
// Sends. Samples the processor's status and the tracks' names at 10 Hz and never writes anything.
// Message thread only.
class ZQRConnectionPanel : public juce::Component,
                           private juce::Timer
{
public:
    static constexpr int kSlots = 16;
    static constexpr int kHistory = 40;           // 4 s at 10 Hz
    static constexpr double kLiveGraceMs = 1500.0;
    static constexpr double kStaleUntilMs = 15000.0;
    static constexpr double kNeverSeenAge = 1.0e12;

    struct Tile
    {
        int slot = 0;
        bool stale = false;
        double ageMs = 0.0;
    };

    struct BusCount
    {
        int bus = 0;
        int sends = 0;
    };

    explicit ZQRConnectionPanel (ZQRSumProcessor&);
    ~ZQRConnectionPanel() override;

    // One sampling step: stamps and records the level of every slot on the Bus.
    void sample();

    // Tiles to show now, in slot order.
    std::vector<Tile> tiles() const;

    // Other Buses with Sends, ascending, for the empty state.
    std::vector<BusCount> otherBuses (int bus) const;

    // Rows of the four-column tile grid.
    static int rowsFor (size_t tileCount);

    int currentBus() const;
    float makeupDb() const;

    // "Send 3", or "Send 3  ·  Snare" when the track's host gave a name.
    static juce::String tileTitle (int slot, const juce::String& trackName);

    static juce::String headerText (int liveSends, int bus);
    static juce::String staleText (double ageMs);
    // Right-hand notice of the header: another Sum, else a stopped transport, else nothing.
    juce::String noticeText() const;

    void paint (juce::Graphics&) override;

    // The editor's s (width / 1680), set at every layout.
    float scale = 1.0f;

    // Millisecond clock, replaceable so tests can age the Sends.
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

    // Called about once a second from the timer; recovers slots of hosts that died.
    std::function<void()> onceASecond;

    // The host's name and colour of the track in `slot`, as last sampled; a stale tile keeps
    // its Send's, a new owner of the slot brings its own (or none).
    const juce::String& trackName (int slot) const noexcept { return names[slot]; }
    juce::Colour trackColour (int slot) const noexcept { return colours[slot]; }

    double lastSeen (int slot) const noexcept { return lastSeenMs[slot]; }
    const float* history (int slot) const noexcept { return levelHistory[slot]; }
    int historyPosition (int slot) const noexcept { return historyPos[slot]; }

private:
    void timerCallback() override;
    void paintEmpty (juce::Graphics&, int bus);
    void paintTiles (juce::Graphics&, const std::vector<Tile>&, int bus);
    void paintTile (juce::Graphics&, juce::Rectangle<float>, const Tile&, float makeup);
    void paintTitle (juce::Graphics&, juce::Rectangle<float> box, int slot, const juce::Font&);

    ZQRSumProcessor& processor;
    double lastSeenMs[kSlots] {};
    float levelHistory[kSlots][kHistory];
    int historyPos[kSlots] {};
    juce::String names[kSlots];
    juce::Colour colours[kSlots];
    int ticks = 0;
};
