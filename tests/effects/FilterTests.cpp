/*
 * Follows the filter from its stored State to its sound: defaults, XML attributes, the response of
 * each type and parameter changes between blocks. The signal tests set parameters through a
 * fixture, run a copy of a known input in place and, for tones, compare it with the untouched
 * original as a gain in decibels. The type parameter is tested at its ends because a continuous
 * normalised value has to select one of three entries, with or without modulation.
 */
#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "effects/QVFilter.h"
#include "modulation/QVModulationBinding.h"

#include "EffectSignalFixture.h"

namespace
{
using QVEffects::QVFilter;
using FilterType = QVFilter::FilterType;
using namespace tessellon::test;

TEST (Filter, NewFilterIsALowPassAtTheTopOfItsRange)
{
    QVFilter::State state;

    EXPECT_EQ (state.getName(), "Filter");
    EXPECT_EQ (state.getTypeId(), 4);
    ASSERT_EQ (state.getEntries().size(), 3u);
    EXPECT_EQ (state.getParameterName (0), "frequency");
    EXPECT_EQ (state.getParameterName (1), "resonance");
    EXPECT_EQ (state.getParameterName (2), "type");

    const auto& p = state.getParameters();
    EXPECT_FLOAT_EQ (p.frequency.getValue(), 15001.0f);
    EXPECT_FLOAT_EQ (p.resonance.getValue(), 1.0f);
    EXPECT_EQ (p.type.getValue(), FilterType::lowpass);
    // Three types share the range 0 to 1 in thirds, and setting a type stores the middle of its
    // third. The low-pass is entry 0, so it sits at (0 + 0.5) / 3 = 1/6.
    EXPECT_NEAR (p.type.getNormalisedValue(), 1.0f / 6.0f, 1.0e-6f);
}

TEST (Filter, StateReadsAndWritesItsAttributes)
{
    QVFilter::State written;
    written.getParameters().frequency.setValue (3000.0f);
    written.getParameters().resonance.setValue (4.5f);
    written.getParameters().type.setIndexFromValue (FilterType::highpass);

    juce::XmlElement element ("S");
    written.saveToXml (element);
    EXPECT_DOUBLE_EQ (element.getDoubleAttribute ("FREQUENCY"), 3000.0);
    EXPECT_DOUBLE_EQ (element.getDoubleAttribute ("RESONANCE"), 4.5);
    // The type is written as its index, so the high-pass reads 2. The fallback of -1 tells a
    // missing attribute apart from any valid index.
    EXPECT_EQ (element.getIntAttribute ("TYPE", -1), 2);

    QVFilter::State read;
    read.loadFromXml (element);
    EXPECT_FLOAT_EQ (read.getParameters().frequency.getValue(), 3000.0f);
    EXPECT_FLOAT_EQ (read.getParameters().resonance.getValue(), 4.5f);
    EXPECT_EQ (read.getParameters().type.getValue(), FilterType::highpass);

    struct Case
    {
        const char* xml;
        float frequency;
        float resonance;
        FilterType type;
    };

    const Case cases[] = {
        { "<S/>", 15001.0f, 1.0f, FilterType::lowpass },
        { "<S TYPE=\"1\"/>", 15001.0f, 1.0f, FilterType::bandpass },
        { "<S FREQUENCY=\"100\" RESONANCE=\"15\" TYPE=\"2\"/>", 100.0f, 15.0f, FilterType::highpass },
        // Numbers naming no filter type read as the default, never as a type past the list.
        { "<S TYPE=\"3\"/>", 15001.0f, 1.0f, FilterType::lowpass },
        { "<S TYPE=\"-1\"/>", 15001.0f, 1.0f, FilterType::lowpass },
        // Stored values are kept as they are, outside the range too.
        { "<S FREQUENCY=\"40000\"/>", 40000.0f, 1.0f, FilterType::lowpass },
    };

    for (const auto& c : cases)
    {
        const auto xml = juce::parseXML (c.xml);
        ASSERT_NE (xml, nullptr);

        // Loading over a State that holds other values: every attribute or its default is applied.
        QVFilter::State state;
        // No case expects 999 Hz, so a load that skipped a missing FREQUENCY would show. The
        // band-pass does the same for TYPE in the cases that expect another type.
        state.getParameters().frequency.setValue (999.0f);
        state.getParameters().type.setIndexFromValue (FilterType::bandpass);
        state.loadFromXml (*xml);

        EXPECT_FLOAT_EQ (state.getParameters().frequency.getValue(), c.frequency) << c.xml;
        EXPECT_FLOAT_EQ (state.getParameters().resonance.getValue(), c.resonance) << c.xml;
        EXPECT_EQ (state.getParameters().type.getValue(), c.type) << c.xml;
    }
}

TEST (Filter, EachTypePassesItsBandAndAttenuatesTheRest)
{
    // The gain must lie between the two limits. A minimum of -200 dB leaves the lower side open in
    // practice, so those cases only demand enough attenuation.
    struct Case
    {
        FilterType type;
        double signalFrequency;
        float minimumDb;
        float maximumDb;
    };

    // Cutoff 1 kHz, resonance 1: a two-pole response (12 dB per octave for low- and high-pass).
    const Case cases[] = {
        { FilterType::lowpass, 100.0, -0.5f, 0.5f },        { FilterType::lowpass, 8000.0, -200.0f, -30.0f },
        { FilterType::highpass, 100.0, -200.0f, -30.0f },   { FilterType::highpass, 8000.0, -0.5f, 0.5f },
        { FilterType::bandpass, 1000.0, -0.5f, 0.5f },      { FilterType::bandpass, 100.0, -200.0f, -18.0f },
        { FilterType::bandpass, 10000.0, -200.0f, -18.0f },
    };

    for (const auto& c : cases)
    {
        EffectFixture<QVFilter> filter (48000.0, 128);
        filter.parameters().frequency.setValue (1000.0f);
        filter.parameters().type.setIndexFromValue (c.type);

        const auto input = sine (c.signalFrequency, 48000.0, 24000);
        // The filter overwrites its buffer, so the input is kept apart as the reference for the
        // gain.
        auto output = input;
        filter.run (output);

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto db = gainDb (input, output, ch);
            EXPECT_GE (db, c.minimumDb) << (int)c.type << " at " << c.signalFrequency << " Hz";
            EXPECT_LE (db, c.maximumDb) << (int)c.type << " at " << c.signalFrequency << " Hz";
        }
    }
}

TEST (Filter, TypeAtTheTopOfItsRangeSelectsTheHighPass)
{
    // Declared outside the loop because each modulated case links to it by address.
    QVModulationSource source;
    source.value = 1.0f;

    struct Case
    {
        const char* name;
        float storedNormalised;
        bool modulated;
        bool expectHighPass;
    };

    // The high-pass owns the top third, from 2/3 upwards. Both 1.0 and 1.7 must select it and not
    // an entry past the list; the modulated case stores the low-pass at 1/6 and relies on the
    // source alone to reach the top.
    const Case cases[] = {
        { "stored 1.0", 1.0f, false, true },
        { "modulated 1.0", 1.0f / 6.0f, true, true },
        { "stored 0.0", 0.0f, false, false },
        { "stored above 1", 1.7f, false, true },
    };

    for (const auto& c : cases)
    {
        EffectFixture<QVFilter> filter (48000.0, 128);
        filter.parameters().frequency.setValue (1000.0f);
        filter.parameters().type.setNormalisedValue (c.storedNormalised);

        std::unique_ptr<QVModulationBinding> link;
        if (c.modulated)
        {
            link = std::make_unique<QVModulationBinding> (&source, &filter.parameters().type,
                                                          std::make_shared<QVModulationState>());
            filter.parameters().type.modulationBinding = link.get();
        }

        // getValue reports the stored choice without modulation: the modulated case stores 1/6, so
        // it still reads as low-pass here although the sound below must be high-pass.
        EXPECT_EQ (filter.parameters().type.getValue() == FilterType::highpass,
                   c.storedNormalised >= 2.0f / 3.0f)
            << c.name;

        // At a tenth of the cutoff the low-pass leaves the tone near 0 dB while the high-pass
        // takes off about 40 dB, so one measurement tells which type is running.
        const auto input = sine (100.0, 48000.0, 12000);
        auto output = input;
        filter.run (output);

        const auto db = gainDb (input, output);
        if (c.expectHighPass)
            EXPECT_LT (db, -30.0f) << c.name;
        else
            EXPECT_NEAR (db, 0.0f, 0.5f) << c.name;

        // The link is destroyed before the filter at the end of each pass, so the parameter must
        // drop its pointer first.
        filter.parameters().type.modulationBinding = nullptr;
    }
}

TEST (Filter, CutoffAndTypeChangesTakeEffectAtTheNextBlock)
{
    constexpr int length = 8820;
    // One instance runs through all three stages without another prepare, so the changes have to
    // be picked up while processing continues.
    EffectFixture<QVFilter> filter (44100.0, 64);

    // A 5 kHz tone passes the filter at its default cutoff ...
    const auto input = sine (5000.0, 44100.0, length);
    auto first = input;
    filter.run (first);
    EXPECT_NEAR (gainDb (input, first), 0.0f, 1.0f);

    // ... and is gone once the cutoff steps down to 50 Hz (the step glides over floor (44100 x 0.0005)
    // = 22 samples, within the first block); what rings on is the 50 Hz filter's own decay.
    filter.parameters().frequency.setValue (50.0f);
    auto second = input;
    filter.run (second);
    // Only the second half, 4410 samples or 0.1 s, is compared, which leaves out the glide and the
    // early ringing. 5 kHz is 100 times the cutoff, so a two-pole low-pass takes off about 80 dB,
    // and -70 leaves a margin.
    EXPECT_LT (juce::Decibels::gainToDecibels (rms (second, 0, length / 2, length / 2) /
                                               rms (input, 0, length / 2, length / 2)),
               -70.0f);

    // Switching to high-pass at the same cutoff lets it through again.
    filter.parameters().type.setIndexFromValue (FilterType::highpass);
    auto third = input;
    filter.run (third);
    EXPECT_NEAR (gainDb (input, third), 0.0f, 0.5f);
}

TEST (Filter, OutOfRangeStoredValuesStayFiniteAtAnySampleRate)
{
    // These cover values far above, at and below the limits. Even 20000 Hz is extreme at a sample
    // rate of 22050, where the highest representable frequency is 11025 Hz.
    const char* documents[] = {
        "<S FREQUENCY=\"1e9\" RESONANCE=\"1e9\" TYPE=\"2\"/>",
        "<S FREQUENCY=\"-5\" RESONANCE=\"0\" TYPE=\"1\"/>",
        "<S FREQUENCY=\"0\" RESONANCE=\"-3\" TYPE=\"0\"/>",
        "<S FREQUENCY=\"20000\" RESONANCE=\"15\" TYPE=\"1\"/>",
    };

    for (const auto sampleRate : { 22050.0, 44100.0, 192000.0 })
    {
        for (const auto* document : documents)
        {
            EffectFixture<QVFilter> filter (sampleRate, 256);
            // Loading keeps out-of-range numbers as they are, so the processing has to bound them.
            // The values arrive after the fixture is built, with no further prepare in this test.
            filter.common.loadFromXml (*juce::parseXML (document));

            auto output = noise (Frames (8192), Seed (7));
            filter.run (output);
            EXPECT_TRUE (allFinite (output)) << document << " at " << sampleRate;
            // A bound of 100 is 40 dB above full scale: room for a strong resonance, but not for
            // an unstable filter that is still finite.
            EXPECT_LT (peak (output, 0, 0, 8192), 100.0f) << document << " at " << sampleRate;
        }
    }
}
} // namespace
