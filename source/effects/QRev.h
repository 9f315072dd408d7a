#pragma once

#include <array>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

// The reverberation engine behind the reverb effect: an eight-line feedback delay network with
// diffused, pre-delayed stereo input. It is driven through the five qrev_ calls below and takes a
// five-value parameter vector between blocks:
//   0  dry/wet mix (0 dry .. 1 wet), applied by the engine itself
//   1  size and decay: room size and a decay time from about 0.25 s to 6 s
//   2  damping: how much faster the highs die away than the lows
//   3  stereo width of the reverberation
//   4  pre-delay, 0 .. 50 ms
// Every buffer is allocated when the engine is created; setting, processing and resetting never
// allocate. There is no freeze mode: every setting decays to silence.
class QRev
{
public:
    static constexpr int numParameters = 5;

    explicit QRev (double sampleRate);
    ~QRev();

    // Values beyond count keep their present setting; values outside 0..1 (NaN included) are limited.
    void setParameters (const float* values, int count) noexcept;
    const std::array<float, numParameters>& getParameters() const noexcept { return parameters; }

    // In place. A null right channel processes the left one as mono.
    void process (float* left, float* right, int numSamples) noexcept;

    // Silences the tail at once; the parameters stay.
    void reset() noexcept;

    // Engines currently alive in this process; lets tests see that none is leaked.
    static int getNumLiveEngines() noexcept;

private:
    static constexpr int numLines = 8;
    static constexpr int numDiffusers = 4;
    static constexpr int blockLength =
        32; // decay and damping follow their targets once per this many samples

    // A circular buffer (power-of-two size) read at a length that glides, so a change of room size
    // bends pitch briefly instead of clicking.
    struct Line
    {
        float* data = nullptr;
        int mask = 0;
        int writeIndex = 0;
        float length = 1.0f;
        float targetLength = 1.0f;

        void write (float x) noexcept
        {
            data[writeIndex] = x;
            writeIndex = (writeIndex + 1) & mask;
        }

        float read() const noexcept;
        void glide (float coefficient) noexcept;
    };

    // A Schroeder allpass of fixed length.
    struct Diffuser
    {
        float* data = nullptr;
        int size = 0;
        int index = 0;

        float process (float x, float gain) noexcept;
    };

    struct Smoothed
    {
        float current = 0.0f;
        float target = 0.0f;
        float step = 0.0f;
        int stepsLeft = 0;

        void setTarget (float newTarget, int steps) noexcept;
        void jump (float value) noexcept;
        float next() noexcept;
    };

    void updateTargets() noexcept;
    void settle() noexcept; // every glide at its target
    void updateLoop() noexcept;
    void processBlock (float* left, float* right, int numSamples) noexcept;

    const double sampleRate;
    std::vector<float> memory;

    std::array<Line, numLines> lines;
    std::array<Line, 2> preDelay;
    std::array<std::array<Diffuser, numDiffusers>, 2> diffusers;

    std::array<float, numLines> lineGains{};
    std::array<float, numLines> dampState{};
    float dampCoefficient = 0.0f;
    float loopOutputGain = 0.0f;

    std::array<float, numParameters> parameters{};
    float decaySeconds = 1.0f, targetDecaySeconds = 1.0f;
    float damping = 0.0f, targetDamping = 0.0f;
    Smoothed mix, width;
    bool firstSet = true;
    int samplesToLoopUpdate = 0;
    float lengthGlide = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (QRev)
};

// The engine's call interface. Every call accepts a null handle and reports -1 for it (or for a bad
// argument); 0 means done.
// flags: 0 is the only layout (stereo in place); option: -1 selects the defaults. A sample rate that is
// not a finite value in 1 kHz .. 1.5 MHz, or a failed allocation, creates nothing.
QRev* qrev_create (float sampleRate, int flags, float option);
int qrev_set (const float* values, const float* reserved, int count, QRev* handle);
// input and output: two channel pointers each (the second may be null); the same array processes in
// place, otherwise the input is copied to the output first.
int qrev_process (float* const* input, float* const* output, int numSamples, QRev* handle);
int qrev_reset (QRev* handle);
void qrev_free (QRev* handle);
