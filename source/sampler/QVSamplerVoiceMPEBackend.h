#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "kiln/LinearRamp.h"
#include "sampler/QVSamplerSound.h"

// What a sampler voice plays through. The base is the sample reader: one sample of a sound as a stream
// of frames at the file's own rate, with the sound's play range, fades, loop (cross-fade, ping-pong),
// reverse and a de-click fade when the settings move away from the read head. Subclasses put a rate
// and pitch stage behind it.
//
// A voice owns its back ends for good: prepareAhead (message thread) sizes every buffer for an output
// rate, after which startNote and render run on the audio thread without allocating.
class QVSamplerVoiceMPEBackend : public juce::AudioSource
{
public:
    // The most frames the reader handles at once, and the second head's buffer.
    static constexpr int maxChunk = 256;

    QVSamplerVoiceMPEBackend();
    ~QVSamplerVoiceMPEBackend() override;

    // Starts the reader at the beginning of the play range; the block size is not used.
    void prepareToPlay (int expectedBlockSize, double sampleRate) override;
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    // Message thread: makes and sizes whatever a note at this output rate needs.
    virtual void prepareAhead (double outputRate);

    virtual void startNote (QVSamplerSound* sound, int sampleIndex, int blockSize, double outputRate) = 0;
    virtual void setPitchRatio (double) {}
    virtual void setTempoRatio (double) {}
    virtual void setSpeed (double) {}
    virtual void render (const juce::AudioSourceChannelInfo& info) = 0;

    bool isPlaying() const noexcept { return playing; }
    QVSamplerSound* getSound() const noexcept { return sound; }
    int getSampleIndex() const noexcept { return sampleIndex; }

    // The sample the note plays, held from startNote until releaseSample (or the next note), so that
    // removing it from its sound meanwhile leaves it readable.
    const QVSamplerSound::Sample* getPlayedSample() const noexcept { return sample; }
    void releaseSample() noexcept;

    // Fractions of the sample for display; see the heads' hand-over in the cpp.
    float getPlayPosition() const noexcept
    {
        return headsSwapped ? positionFraction : secondPositionFraction;
    }
    float getCrossfadePosition() const noexcept
    {
        return headsSwapped ? secondPositionFraction : positionFraction;
    }

    // For tests and display.
    int getPosition() const noexcept { return position; }
    bool isInLoop() const noexcept { return inLoop; }
    float getGain() const noexcept { return gain; }
    float getSecondGain() const noexcept { return secondGain; }

protected:
    // Takes the sound and holds the sample at the index, clamped to the samples there are.
    void setSound (QVSamplerSound* newSound, int newSampleIndex) noexcept;

    QVSamplerSound* sound = nullptr;
    const QVSamplerSound::Sample* sample = nullptr;
    juce::AudioBuffer<float> secondBuffer;
    bool playing = false;
    int sampleIndex = 0;
    int position = 0;
    bool forward = true;
    bool inLoop = false;
    float positionFraction = 0.0f;
    float secondPositionFraction = 0.0f;
    bool headsSwapped = false;
    float gain = 0.0f;
    float secondGain = 0.0f;
    kiln::LinearRamp declick{ 0.0f };
    int secondPosition = 0;
    bool secondForward = false;

private:
    struct Quantities;
    void readSpan (const Quantities& q, juce::AudioBuffer<float>& destination, int destinationStart,
                   int numFrames, int from, bool goingForward) noexcept;

    JUCE_DECLARE_NON_COPYABLE (QVSamplerVoiceMPEBackend)
};
