/*
 * Produces stereo echoes from two delay lines that run one after the other over the same buffer,
 * followed by a dry/wet mix. The State holds the parameters and their XML form; updateParameters
 * turns them into ramp targets in samples, and processLine consumes those ramps sample by sample.
 * prepare sizes the lines, sets the ramp lengths and jumps to the current values, and process does
 * nothing before that. Each line handles both channels, at full level on its own channel and at a
 * level reduced by the spread on the other.
 */
#include "effects/QVDelay.h"
#include "effects/QVEffectValues.h"

#include <array>

#include <juce_dsp/juce_dsp.h>

#include "core/QVPlayhead.h"
#include "kiln/LinearRamp.h"
#include "performance/QVNoteLength.h"

namespace QVEffects
{
namespace
{
// Delay times glide more slowly than the gains, because a moving read position bends pitch. At 48
// kHz the ramps take 480 steps for the times and 24 for feedback and spread.
constexpr double delayRampSeconds = 0.01;
constexpr double rampSeconds = 0.0005;
// Longer than the 1000 ms the time parameters reach, which leaves room for long note values at
// slow tempos; processLine caps anything beyond it.
constexpr int maxDelaySeconds = 5;

using Line = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd>;
using RampPair = std::array<kiln::LinearRamp, 2>;
} // namespace

struct QVDelay::Dsp
{
    double sampleRate = 44100.0;
    int maxDelay = 0;
    int maxBlockSize = 0;
    Line leftLine, rightLine;
    // One ramp per channel, since processLine finishes one channel before starting the next; a
    // shared ramp would have moved on by the time the second channel read it.
    RampPair leftTime, rightTime, feedback, spread;
    juce::dsp::DryWetMixer<float> mixer{ 0 };
    bool runRightLine = true;
};

QVDelay::State::State()
{
    addParameter (Values::delayTimeLeft, &parameters.delayTimeLeft);
    addParameter (Values::delayRateLeft, &parameters.delayRateLeft);
    addParameter (Values::delayTimeRight, &parameters.delayTimeRight);
    addParameter (Values::delayRateRight, &parameters.delayRateRight);
    addParameter (Values::feedback, &parameters.feedback);
    addParameter (Values::spread, &parameters.spread);
    addParameter (Values::sync, &parameters.sync);
    addParameter (Values::dryWet, &parameters.dryWet);
}

void QVDelay::State::loadFromXml (const juce::XmlElement& slotElement)
{
    const auto storeFloat =
        [&slotElement] (QVParameterRanged<float>& parameter, const char* key, double fallback)
    {
        parameter.setNormalisedValue (
            parameter.normalisedFromValue ((float)slotElement.getDoubleAttribute (key, fallback)));
    };

    // Older states stored the rate as a code of a different note-value list.
    const auto storeRate =
        [&slotElement] (QVParameterRanged<int>& parameter, const char* legacyKey, const char* key)
    {
        // The legacy key wins when both are present. With neither, the rate keeps its present
        // value, unlike the float parameters, which take their fallback. saveToXml writes only the
        // newer key.
        if (slotElement.hasAttribute (legacyKey))
            parameter.setValue (noteValueFromLegacyIndex (slotElement.getIntAttribute (legacyKey, 7)));
        else if (slotElement.hasAttribute (key))
            parameter.setValue (slotElement.getIntAttribute (key, 7));
    };

    storeFloat (parameters.delayTimeLeft, "TIME_LEFT", 500.0);
    storeRate (parameters.delayRateLeft, "SYNC_RATE_LEFT", "RATE_LEFT");
    storeFloat (parameters.delayTimeRight, "TIME_RIGHT", 500.0);
    storeRate (parameters.delayRateRight, "SYNC_RATE_RIGHT", "RATE_RIGHT");
    storeFloat (parameters.feedback, "FEEDBACK", 0.5);
    storeFloat (parameters.spread, "SPREAD", 0.75);

    // The standalone program has no host tempo to follow.
    parameters.sync.setOn (!juce::JUCEApplicationBase::isStandaloneApp() &&
                           slotElement.getBoolAttribute ("SYNC", true));

    // A state without this attribute loads fully wet, whereas a newly made State starts at 0.1.
    storeFloat (parameters.dryWet, "DRY_WET", 1.0);
}

void QVDelay::State::saveToXml (juce::XmlElement& slotElement) const
{
    slotElement.setAttribute ("TIME_LEFT", (double)parameters.delayTimeLeft.getValue());
    slotElement.setAttribute ("RATE_LEFT", parameters.delayRateLeft.getValue());
    slotElement.setAttribute ("TIME_RIGHT", (double)parameters.delayTimeRight.getValue());
    slotElement.setAttribute ("RATE_RIGHT", parameters.delayRateRight.getValue());
    slotElement.setAttribute ("FEEDBACK", (double)parameters.feedback.getValue());
    slotElement.setAttribute ("SPREAD", (double)parameters.spread.getValue());
    slotElement.setAttribute ("SYNC", parameters.sync.isOn() ? 1 : 0);
    slotElement.setAttribute ("DRY_WET", (double)parameters.dryWet.getValue());
}

QVDelay::QVDelay (QVPlayhead* playheadToUse)
    : QVEffectBase (playheadToUse), state (std::make_unique<State>()), dsp (std::make_unique<Dsp>())
{
}

QVDelay::~QVDelay() = default;

// Reads the ramp without advancing it. A channel outside 0..1 is moved to the nearer one, and the
// value is the ramp's own, before processLine caps it to the line's length.
float QVDelay::getCurrentDelaySamples (int channel, bool rightLine) const noexcept
{
    const auto& ramps = rightLine ? dsp->rightTime : dsp->leftTime;
    return ramps[(size_t)juce::jlimit (0, 1, channel)].getCurrentValue();
}

void QVDelay::reset()
{
    // The lines forget what they hold; the time and feedback ramps stay where the parameters put them.
    dsp->leftLine.reset();
    dsp->rightLine.reset();
    dsp->mixer.reset();
}

void QVDelay::prepare (double sampleRate, int maximumBlockSize)
{
    dsp->sampleRate = sampleRate;
    // 48 kHz gives 240000 samples. A value above 0 also tells process that the lines are ready.
    dsp->maxDelay = (int)sampleRate * maxDelaySeconds;
    dsp->maxBlockSize = std::max (1, maximumBlockSize);

    const juce::dsp::ProcessSpec spec{ sampleRate, (juce::uint32)dsp->maxBlockSize, 2 };

    for (auto* line : { &dsp->leftLine, &dsp->rightLine })
    {
        line->reset();
        line->prepare (spec);
        // Sizing a line allocates, so it is done here and not while audio is running.
        line->setMaximumDelayInSamples (dsp->maxDelay);
    }

    const auto delaySteps = (int)std::floor (sampleRate * delayRampSeconds);
    const auto steps = (int)std::floor (sampleRate * rampSeconds);

    for (auto* ramps : { &dsp->leftTime, &dsp->rightTime })
        for (auto& ramp : *ramps)
            ramp.reset (delaySteps);

    for (auto* ramps : { &dsp->feedback, &dsp->spread })
        for (auto& ramp : *ramps)
            ramp.reset (steps);

    dsp->mixer.prepare (spec);

    // Last, because it needs the sample rate, the ramp lengths and the prepared mixer set above.
    // Jumping keeps the first block from gliding in from stale values.
    updateParameters (true);
}

void QVDelay::updateParameters (bool jump) noexcept
{
    const auto& p = state->getParameters();
    const auto read = [] (const auto& parameter) { return readModulated (parameter); };
    const auto unitLimit = [] (float value) { return limitedTo (value, 0.0f, 1.0f); };

    const auto timeLeft = read (p.delayTimeLeft);
    // The result indexes the play head's table of lengths, so modulation must not carry it past
    // either end.
    const auto rateLeft = juce::jlimit (0, QVPlayhead::numRateLengths - 1, read (p.delayRateLeft));
    const auto timeRight = read (p.delayTimeRight);
    const auto rateRight = juce::jlimit (0, QVPlayhead::numRateLengths - 1, read (p.delayRateRight));
    // Held to at most 1, so modulation cannot make the repeats grow from one pass to the next.
    const auto feedback = unitLimit (read (p.feedback));
    const auto spread = unitLimit (read (p.spread));
    const auto sync = p.sync.getModulatedValue (0) >= 0.5f;

    float left, right;

    if (sync)
    {
        // The table already holds lengths in samples, so no conversion follows. playhead must be
        // valid whenever sync is on, and that includes the call from prepare.
        left = (float)playhead->rateLengths[(size_t)rateLeft];
        right = (float)playhead->rateLengths[(size_t)rateRight];
    }
    else
    {
        // Milliseconds to samples: 500 ms at 48 kHz is 500 * 0.001 * 48000 = 24000.
        left = timeLeft * 0.001f * (float)dsp->sampleRate;
        right = timeRight * 0.001f * (float)dsp->sampleRate;
    }

    const auto setTarget = [jump] (kiln::LinearRamp& ramp, float target)
    {
        if (jump)
            ramp.setCurrentAndTargetValue (target);
        else
            ramp.setTargetValue (target);
    };

    for (size_t c = 0; c < 2; ++c)
    {
        setTarget (dsp->leftTime[c], left);
        setTarget (dsp->rightTime[c], right);
        setTarget (dsp->feedback[c], feedback);
        setTarget (dsp->spread[c], spread);
    }

    // At a spread of 0 the left line alone feeds both channels at full level, so the echoes are
    // the same distance apart on both sides.
    dsp->runRightLine = spread > 0.0f;
    dsp->mixer.setWetMixProportion (unitLimit (read (p.dryWet)));

    // The mixer smooths on its own; a jump starts it at the mix rather than gliding from its last one.
    if (jump)
        dsp->mixer.reset();
}

// Runs one line over a stretch of the buffer and adds its echoes in place. The right line runs
// second, so its input is the signal with the left line's echoes already added.
void QVDelay::processLine (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                           bool rightLine) noexcept
{
    auto& line = rightLine ? dsp->rightLine : dsp->leftLine;
    auto& times = rightLine ? dsp->rightTime : dsp->leftTime;
    const auto ownChannel = rightLine ? 1 : 0;
    const auto maxDelay = (float)dsp->maxDelay;
    const auto numChannels = std::min (2, buffer.getNumChannels());

    for (int c = 0; c < numChannels; ++c)
    {
        auto* samples = buffer.getWritePointer (c, startSample);
        auto& time = times[(size_t)c];
        auto& feedback = dsp->feedback[(size_t)c];
        auto& spread = dsp->spread[(size_t)c];

        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = samples[i];
            const auto t = time.getNextValue();
            // A negative or not-a-number time fails the comparison and becomes 0; JUCE would take
            // a negative delay as a request to keep the previous one. Reading before pushing means
            // the line holds only earlier samples at this point.
            const auto d = line.popSample (c, t > 0.0f ? std::min (t, maxDelay) : 0.0f, true);
            // The line gets the echo at full level, before the spread gain, so spread changes what
            // is heard but not how long the repeats last.
            line.pushSample (c, feedback.getNextValue() * d + x);

            // A spread of 0.75 leaves the other channel 0.25 of the echo, and 1 leaves it none.
            // The ramp advances only on that other channel.
            const auto gain = c == ownChannel ? 1.0f : 1.0f - spread.getNextValue();
            samples[i] = gain * d + x;
        }
    }
}

void QVDelay::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ignoreUnused (midi);

    const auto numChannels = std::min (2, buffer.getNumChannels());
    if (dsp->maxDelay <= 0 || numChannels == 0)
        return; // not prepared: the lines have no memory yet

    // Once per call and with gliding targets; all chunks below share them.
    updateParameters (false);

    // The mixer holds the dry copy of at most one prepared block.
    for (int start = 0; start < buffer.getNumSamples(); start += dsp->maxBlockSize)
    {
        const auto length = std::min (dsp->maxBlockSize, buffer.getNumSamples() - start);
        auto block = juce::dsp::AudioBlock<float> (buffer)
                         .getSubsetChannelBlock (0, (size_t)numChannels)
                         .getSubBlock ((size_t)start, (size_t)length);

        // The dry copy must be taken before processLine adds echoes to the same samples.
        dsp->mixer.pushDrySamples (block);
        processLine (buffer, start, length, false);
        if (dsp->runRightLine)
            processLine (buffer, start, length, true);
        dsp->mixer.mixWetSamples (block);
    }
}
} // namespace QVEffects
