/*
 * A JUCE processor for exercising a plug-in adapter from the host side: five parameters live in an
 * AudioProcessorValueTreeState, processBlock records position, playing flag, tempo, block size and
 * channel count before applying gain, and saved state carries those records with the parameters.
 * Its editor counts paints and timer ticks and, once the message loop drives its timer, makes one
 * gain gesture and one resize. Latency starts at 100, becomes four maximum blocks in
 * prepareToPlay, and grows by 7 when Steps is at its top.
 */
#include "tests/plugin/adapter/AdapterTestProcessor.h"

namespace
{
    juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { "gain", 1 }, "Gain", juce::NormalisableRange<float> (-24.0f, 24.0f, 0.1f), 0.0f,
            juce::AudioParameterFloatAttributes().withStringFromValueFunction ([] (float v, int)
            {
                // Shows one decimal, so 6 reads "6.0 dB".
                return juce::String (v, 1) + " dB";
            })));
        layout.add (std::make_unique<juce::AudioParameterChoice> (
            juce::ParameterID { "mode", 1 }, "Mode", juce::StringArray { "Clean", "Warm", "Hot" }, 0));
        layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "steps", 1 }, "Steps", 0, 10, 3));
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "enabled", 1 }, "Enabled", true));
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { "freq", 1 }, "Frequency", juce::NormalisableRange<float> (20.0f, 20000.0f, 1.0f, 0.3f), 1000.0f));
        return layout;
    }

    // Paints something a screenshot can tell from a blank window, resizes itself once and
    // makes one parameter gesture, all from JUCE timers that only run when the host drives
    // the message loop.
    class AdapterTestEditor : public juce::AudioProcessorEditor, private juce::Timer
    {
    public:
        explicit AdapterTestEditor (AdapterTestProcessor& p) : juce::AudioProcessorEditor (p), proc (p)
        {
            // At 50 Hz a tick comes about every 20 ms, so the gesture lands near 60 ms and the
            // resize near 100 ms once the loop runs.
            setSize (300, 200);
            startTimerHz (50);
        }

        void paint (juce::Graphics& g) override
        {
            // Counts paints so a test can tell, through the saved state, that the editor really
            // drew.
            ++proc.editorPaints;
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff402060), 0, 0,
                                                     juce::Colour (0xffe0c080), (float) getWidth(), (float) getHeight(), false));
            g.fillAll();
            g.setColour (juce::Colours::white);
            g.fillEllipse (getLocalBounds().reduced (40).toFloat());
        }

    private:
        void timerCallback() override
        {
            const auto tick = ++proc.editorTicks;

            if (tick == 3)
                if (auto* gain = proc.apvts.getParameter ("gain"))
                {
                    gain->beginChangeGesture();
                    // Wrapped in begin and end so the host sees one gesture; 6 dB on the -24 to 24
                    // range is 0.625 normalised.
                    gain->setValueNotifyingHost (gain->convertTo0to1 (6.0f));
                    gain->endChangeGesture();
                }

            // Ticks keep rising, so the resize to 360 by 240 happens once.
            if (tick == 5)
                setSize (360, 240);
        }

        AdapterTestProcessor& proc;
    };
}

AdapterTestProcessor::AdapterTestProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "AdapterTest", makeLayout())
{
    setLatencySamples (100);
}

bool AdapterTestProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    // Input and output must be the same set, and only mono or stereo.
    return in == layouts.getMainOutputChannelSet()
           && (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
}

void AdapterTestProcessor::prepareToPlay (double, int maximumBlockSize)
{
    preparedBlockSize = maximumBlockSize;
    // Four blocks of latency, so a 512-sample maximum gives 2048.
    setLatencySamples (4 * maximumBlockSize);
}

void AdapterTestProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::int64 position = -1;
    bool playing = false;
    double bpm = 0.0;

    if (auto* head = getPlayHead())
        if (auto info = head->getPosition())
        {
            // Without a play head or a position, position stays -1, playing false and bpm 0.
            position = info->getTimeInSamples().orFallback (-1);
            playing = info->getIsPlaying();
            bpm = info->getBpm().orFallback (0.0);
        }

    lastPosition = position;
    lastPlaying = playing;
    lastBpm = bpm;
    lastBlockSize = buffer.getNumSamples();
    lastChannels = buffer.getNumChannels();
    ++blocks;

    // "Steps" at its maximum changes the latency while processing, which a host only
    // accepts through a restart.
    if (apvts.getRawParameterValue ("steps")->load() > 9.5f)
        setLatencySamples (4 * preparedBlockSize + 7);

    const auto gainDb = apvts.getRawParameterValue ("gain")->load();
    const auto enabled = apvts.getRawParameterValue ("enabled")->load() > 0.5f;
    // Disabled output is silence; otherwise dB becomes linear gain, 6 dB being about 1.995.
    buffer.applyGain (enabled ? juce::Decibels::decibelsToGain (gainDb) : 0.0f);
}

juce::AudioProcessorEditor* AdapterTestProcessor::createEditor()
{
    return new AdapterTestEditor (*this);
}

void AdapterTestProcessor::getStateInformation (juce::MemoryBlock& dest)
{
    auto xml = apvts.copyState().createXml();
    // The recorded values ride along as attributes on the parameter XML, so a test can read them
    // from saved state.
    xml->setAttribute ("lastPosition", juce::String (lastPosition.load()));
    xml->setAttribute ("lastPlaying", lastPlaying.load() ? 1 : 0);
    xml->setAttribute ("lastBpm", lastBpm.load());
    xml->setAttribute ("lastBlockSize", lastBlockSize.load());
    xml->setAttribute ("lastChannels", lastChannels.load());
    xml->setAttribute ("blocks", blocks.load());
    xml->setAttribute ("editorPaints", editorPaints.load());
    xml->setAttribute ("editorTicks", editorTicks.load());
    copyXmlToBinary (*xml, dest);
}

void AdapterTestProcessor::setStateInformation (const void* data, int size)
{
    // Only XML whose tag matches the parameter tree's type is loaded; its extra attributes are not
    // written back to the recorded fields.
    if (auto xml = getXmlFromBinary (data, size); xml != nullptr && xml->hasTagName (apvts.state.getType()))
        apvts.replaceState (juce::ValueTree::fromXml (*xml));
}
