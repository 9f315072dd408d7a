// Loads the built VST3 plug-in through the framework's own VST3 host, as a DAW would, without a
// display: its name and buses, the layouts it accepts, silence, and its state carried into a second
// instance.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "InstrumentFixture.h"
#include "core/QVLayer.h"
#include "sampler/QVSamplerSound.h"
#include "support/TestSupport.h"
#include "Vst3PluginFixture.h"

using tessellon::test::describe;
using tessellon::test::documentOf;
using tessellon::test::InstrumentFixture;
using tessellon::test::Vst3Loader;
using tessellon::test::withDocument;

namespace
{
using Layout = juce::AudioProcessor::BusesLayout;
using Set = juce::AudioChannelSet;

Layout makeLayout (std::initializer_list<Set> outputs)
{
    Layout layout;
    for (const auto& set : outputs)
        layout.outputBuses.add (set);
    return layout;
}

juce::File writeA440()
{
    return tessellon::test::writeSine (tessellon::test::makeTempDir().getChildFile ("a440.wav"), 440.0,
                                       96000);
}

// The document that maps the sine into layer 1 at the given root, made by an instance in this process.
std::unique_ptr<juce::XmlElement> sineDocument (const juce::File& sine, int rootNote)
{
    juce::MemoryBlock source;
    {
        InstrumentFixture local;
        EXPECT_NE (local.state().getLayer (0).addSound (describe (sine, rootNote), 0, 0, false), nullptr);
        local.processor.getStateInformation (source);
    }
    return juce::AudioProcessor::getXmlFromBinary (source.getData(), (int)source.getSize());
}

void loadDocument (juce::AudioPluginInstance& plugin, const juce::XmlElement& document)
{
    juce::MemoryBlock initial;
    plugin.getStateInformation (initial);
    const auto state = withDocument (initial, document);
    plugin.setStateInformation (state.getData(), (int)state.getSize());
}

// Lets a new state swap in and the fade of the old one pass, then plays middle C for about two seconds;
// the main output's left channel.
std::vector<float> playMiddleC (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> buffer (plugin.getTotalNumOutputChannels(), 512);

    for (int block = 0; block < 40; ++block)
    {
        tessellon::test::pumpMessages (5);
        juce::MidiBuffer none;
        buffer.clear();
        plugin.processBlock (buffer, none);
    }

    std::vector<float> out;
    for (int block = 0; block < 94; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 0);
        buffer.clear();
        plugin.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
    }
    return out;
}

// From rising zero crossings, interpolated, over a window after the attack; 0 when the note did not
// sound.
double risingCrossingFrequency (const std::vector<float>& out)
{
    double first = -1.0, last = -1.0;
    int count = 0;
    for (size_t i = 4801; i < std::min<size_t> (out.size(), 44000); ++i)
    {
        if (out[i - 1] < 0.0f && out[i] >= 0.0f)
        {
            const double at = (double)(i - 1) + out[i - 1] / (out[i - 1] - out[i]);
            if (first < 0.0)
                first = at;
            else
                ++count;
            last = at;
        }
    }
    return count > 0 ? count * 48000.0 / (last - first) : 0.0;
}

class Vst3Host : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (loader.load()); }

    std::unique_ptr<juce::AudioPluginInstance> createInstance() { return loader.createInstance(); }

    Vst3Loader loader;
};
} // namespace

TEST_F (Vst3Host, DescribesItselfAsAnInstrumentWithFiveOutputBuses)
{
    const auto& description = loader.getDescription();
    EXPECT_EQ (description.name, "Tessellon");
    EXPECT_EQ (description.manufacturerName, "Corvantis");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 0);

    const auto plugin = createInstance();
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (plugin->getName(), "Tessellon");
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_EQ (plugin->getBusCount (true), 0);
    ASSERT_EQ (plugin->getBusCount (false), 5);

    const char* names[] = { "Output", "Layer 1", "Layer 2", "Layer 3", "Layer 4" };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (plugin->getBus (false, i)->getName(), names[i]);
        EXPECT_EQ (plugin->getBus (false, i)->getLastEnabledLayout(), Set::stereo()) << i;
    }
}

TEST_F (Vst3Host, AcceptsTheMainBusAloneOrWithFourMatchingLayerBuses)
{
    const auto plugin = createInstance();
    ASSERT_NE (plugin, nullptr);

    const auto mono = Set::mono(), stereo = Set::stereo(), off = Set::disabled();

    // A VST3 plug-in keeps its five buses; a host leaves layer buses out by disabling them.
    struct Case
    {
        const char* name;
        Layout layout;
        bool accepted;
    };

    const Case cases[] = {
        { "all stereo", makeLayout ({ stereo, stereo, stereo, stereo, stereo }), true },
        { "main bus alone", makeLayout ({ stereo, off, off, off, off }), true },
        { "mono main alone", makeLayout ({ mono, off, off, off, off }), true },
        { "mono layers", makeLayout ({ stereo, mono, mono, mono, mono }), true },
        { "mixed layers", makeLayout ({ stereo, stereo, mono, stereo, stereo }), false },
        { "one layer left out", makeLayout ({ stereo, stereo, stereo, off, stereo }), false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (plugin->setBusesLayout (c.layout), c.accepted) << c.name;

        if (c.accepted)
        {
            EXPECT_EQ (plugin->getBusesLayout(), c.layout) << c.name;
        }
    }

    Layout withInput = makeLayout ({ stereo, stereo, stereo, stereo, stereo });
    withInput.inputBuses.add (stereo);
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (withInput));
}

TEST_F (Vst3Host, RendersSilenceUntilLayersHoldSounds)
{
    const auto plugin = createInstance();
    ASSERT_NE (plugin, nullptr);

    plugin->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (plugin->getTotalNumOutputChannels(), 512);
    juce::Random random (7);

    for (int block = 0; block < 8; ++block)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, random.nextFloat() - 0.5f);

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60 + block, (juce::uint8)100), 10);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 200);
        plugin->processBlock (buffer, midi);

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            EXPECT_EQ (buffer.getMagnitude (channel, 0, buffer.getNumSamples()), 0.0f)
                << block << " " << channel;
    }

    plugin->releaseResources();
}

TEST_F (Vst3Host, StateCarriesIntoASecondInstanceByteForByte)
{
    const auto first = createInstance();
    ASSERT_NE (first, nullptr);

    juce::MemoryBlock initial;
    first->getStateInformation (initial);

    auto document = documentOf (initial);
    ASSERT_NE (document, nullptr);
    ASSERT_TRUE (document->hasTagName ("Corvantis.Tessellon_State"));
    EXPECT_EQ (document->getIntAttribute ("v"), 1);
    EXPECT_EQ (document->getStringAttribute ("pv"), "1.3.6");

    // Something other than the defaults, set the way a host restores a project.
    document->getChildByName ("Master")->setAttribute ("volume", 0.3);
    document->setAttribute ("globalPitchBendDepth", 7);
    document->setAttribute ("e-width", 1200);
    first->setStateInformation (withDocument (initial, *document).getData(),
                                (int)withDocument (initial, *document).getSize());

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    const auto savedDocument = documentOf (saved);
    ASSERT_NE (savedDocument, nullptr);
    EXPECT_NEAR (savedDocument->getChildByName ("Master")->getDoubleAttribute ("volume"), 0.3, 1.0e-6);
    EXPECT_EQ (savedDocument->getIntAttribute ("globalPitchBendDepth"), 7);
    EXPECT_EQ (savedDocument->getIntAttribute ("e-width"), 1200);

    const auto second = createInstance();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int)saved.getSize());

    juce::MemoryBlock restored;
    second->getStateInformation (restored);
    EXPECT_EQ (restored, saved);

    // A newer format version changes nothing (and opens no dialog: this call must return).
    auto newer = documentOf (saved);
    newer->setAttribute ("v", 2);
    newer->getChildByName ("Master")->setAttribute ("volume", 0.9);
    second->setStateInformation (withDocument (saved, *newer).getData(),
                                 (int)withDocument (saved, *newer).getSize());

    juce::MemoryBlock afterRefusal;
    second->getStateInformation (afterRefusal);
    EXPECT_EQ (afterRefusal, saved);
}

TEST_F (Vst3Host, PlaysAMappedSoundAtTheNotesPitch)
{
    const auto sine = writeA440();
    const auto plugin = createInstance();
    ASSERT_NE (plugin, nullptr);

    loadDocument (*plugin, *sineDocument (sine, 69));
    plugin->prepareToPlay (48000.0, 512);

    EXPECT_NEAR (risingCrossingFrequency (playMiddleC (*plugin)), 261.63, 261.63 * 0.005);
    plugin->releaseResources();
}

// A host that loads states over and over without rendering in between (a project scanner, a preset
// browser of the host's own): the states that never sounded are let go at once, so memory stays where
// it was, and the next block plays the last state loaded.
TEST_F (Vst3Host, AThousandStateLoadsWithoutRenderingKeepMemoryBoundedAndTheLastOnePlays)
{
    const auto sine = writeA440();
    const auto plugin = createInstance();
    ASSERT_NE (plugin, nullptr);

    plugin->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (plugin->getTotalNumOutputChannels(), 512);
    for (int block = 0; block < 4; ++block)
    {
        juce::MidiBuffer none;
        plugin->processBlock (buffer, none);
    }

    // Middle C plays 261.63 Hz from the first and 523.25 Hz from the second; the last one loaded is the
    // first.
    juce::MemoryBlock initial;
    plugin->getStateInformation (initial);
    const auto low = withDocument (initial, *sineDocument (sine, 69));
    const auto high = withDocument (initial, *sineDocument (sine, 57));

    // Each load once cost about 12.7 MB that stayed. A few hundred MB leave room for the address
    // sanitizer's quarantine of freed blocks, which fills over the first few dozen loads; from then on
    // memory stays where it is (a leak of 20 KB a load would show). Checked as it goes, so a regression
    // fails early instead of taking the machine's memory.
    constexpr auto bound = (std::int64_t)400 << 20;
    constexpr auto laterGrowthBound = (std::int64_t)16 << 20;
    constexpr int loads = 1000, settlingLoads = 100;
    const auto before = tessellon::test::residentBytes();
    std::int64_t growth = 0, settled = 0;

    for (int i = 0; i < loads; ++i)
    {
        const auto& state = (loads - 1 - i) % 2 == 0 ? low : high;
        plugin->setStateInformation (state.getData(), (int)state.getSize());

        if ((i + 1) % 50 == 0)
        {
            growth = tessellon::test::residentBytes() - before;
            ASSERT_LT (growth, bound) << "after " << i + 1 << " loads";

            if (i + 1 == settlingLoads)
            {
                settled = growth;
            }
            else if (i + 1 > settlingLoads)
            {
                ASSERT_LT (growth - settled, laterGrowthBound)
                    << "from load " << settlingLoads << " to " << i + 1;
            }
        }
    }

    std::printf ("resident memory after %d unrendered loads: %+.1f MB (%+.1f MB after the first %d)\n", loads,
                 (double)growth / (1 << 20), (double)(growth - settled) / (1 << 20), settlingLoads);

    EXPECT_NEAR (risingCrossingFrequency (playMiddleC (*plugin)), 261.63, 261.63 * 0.005);
    plugin->releaseResources();
}
