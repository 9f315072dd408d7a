#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <utility>

#include "kiln/LinearRamp.h"
#include "sampler/QVSamplerSound.h"
#include "sampler/QVSoundFilePool.h"

class QVSoundFileHandle;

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

    // Renders as render does, but may leave a mono sample's frames in the first channel only; answers
    // how many channels hold frames (the others are left as they were).
    virtual int renderChannels (const juce::AudioSourceChannelInfo& info)
    {
        render (info);
        return std::min (info.buffer->getNumChannels(), 2);
    }

    // The voice's version of the sound's settings for the block it is rendering: the reader works out
    // what it derives from them once, instead of reading the settings again for every chunk. Until
    // endBlock (or the next note), reads use them; without a block the reader reads the settings itself.
    // Reads of the block go through the session, when one is given.
    void beginBlock (const QVSamplerSound::Settings& settings,
                     const QVSoundFilePool::ReadSession* readSession = nullptr) noexcept;
    void endBlock() noexcept
    {
        haveBlockQuantities = false;
        session = nullptr;
    }

    // Within a block: starts bringing the frames the reader will read next (about numFrames from the
    // head on) into this core's cache, so that the block's reads of many voices find them there.
    void prefetchAhead (int numFrames) noexcept;

    bool isPlaying() const noexcept { return playing; }

    // Within a block: reads of the lengths one after another, into consecutive frames from startSample,
    // made at once: each head's frames read in one go, each read's gain ramps then applied as that read
    // would have applied them. Only where no read would reach a boundary of the play range, a fade, the
    // loop or its cross-fades, nor start a de-click: there every read is one span, and the reader
    // plays on. False, with nothing done, elsewhere.
    bool readPieces (juce::AudioBuffer<float>& output, int startSample, const int* lengths,
                     int numPieces) noexcept;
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
    juce::AudioBuffer<float> secondFirstChannel; // the second head's first channel, for mono reads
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
    // Everything the reader derives from the sound's settings at the start of a block, so that a change
    // made on the message thread applies from one block boundary on.
    struct Quantities
    {
        QVSoundFileHandle* handle = nullptr;
        bool reverse = false;
        int length = 0;
        float lengthF = 0.0f;
        int startFrame = 0, endFrame = 0, fadeInLen = 0, fadeOutLen = 0;
        int loopStartFrame = 0, loopEndFrame = 0, xfLen = 0;
        bool crossfade = false, loopActive = false, pingPong = false;

        void derive (const QVSamplerSound::Settings& settings, QVSoundFileHandle* fileHandle) noexcept;

        // The gain of a range with a fade-in [a, a + fi) and a fade-out [e - fo, e] at q, with the
        // segment chosen by p.
        static float envelope (int q, int p, int a, int fi, int e, int fo) noexcept;
        float play (int q, int p) const noexcept;
        float loop (int q, int p) const noexcept;

        // Frames to the nearest fade, cross-fade or loop boundary strictly ahead of p, or -1.
        int distanceToBoundary (int p, bool goingForward) const noexcept;

        // Where the second head reads, from and to, while the first reads n frames from p.
        std::pair<int, int> secondHeadSpan (int p, int n, bool goingForward) const noexcept;
    };

    Quantities blockQuantities;
    bool haveBlockQuantities = false;
    const QVSoundFilePool::ReadSession* session = nullptr;

    // The block each head last read in: a head entering a new one asks the caches for the blocks
    // ahead of it. The handle is shared by every voice playing the sample, so the heads keep their own.
    juce::int64 headBlocks[2] = { -1, -1 };

    void readSpan (const Quantities& q, juce::AudioBuffer<float>& destination, int destinationStart,
                   int numFrames, int from, bool goingForward, juce::int64& lastBlock) noexcept;

    // The second head's gain over the n frames it read (from s to s2) into `second` from `at`.
    void rampSecondHead (const Quantities& q, juce::AudioBuffer<float>& second, int at, int n, int s,
                         int s2) noexcept;

    JUCE_DECLARE_NON_COPYABLE (QVSamplerVoiceMPEBackend)
};
