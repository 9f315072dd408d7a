#pragma once

#include <memory>

#include "sampler/QVResampler.h"
#include "sampler/QVSamplerVoiceMPEBackend.h"
#include "sampler/Ztx.h"

// Shifts pitch and stretches time independently: the reader's stream is brought to a working rate,
// goes through the pitch/time stage and is resampled to the output rate.
class QVSamplerVoiceMPEBackendRepitching : public QVSamplerVoiceMPEBackend
{
public:
    // The pitch/time stage between the two resamplers.
    class Shifter : public juce::AudioSource
    {
    public:
        explicit Shifter (juce::AudioSource* input);
        ~Shifter() override;

        // Message thread: builds the instance (the stretcher allocates) for rates around this one.
        void build (double rate);

        // Starts a fresh stream on the built instance; nothing when none is built.
        void prepareToPlay (int blockSize, double rate) override;
        void releaseResources() override;
        void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

        void setProperty (int property, double value) noexcept;
        Ztx* getInstance() const noexcept { return instance.get(); }

    private:
        static long pullCallback (float** channels, long numFrames, void* userData);

        juce::AudioSource* input;
        std::unique_ptr<Ztx> instance;
        juce::AudioBuffer<float> wrapper;
    };

    // The most input frames per working frame; a faster file raises the working rate instead.
    static constexpr double maxInputRatio = 16.0;
    static constexpr double maxWorkingRate = 96000.0;

    explicit QVSamplerVoiceMPEBackendRepitching (bool formant = false);
    ~QVSamplerVoiceMPEBackendRepitching() override;

    void prepareAhead (double outputRate) override;
    void startNote (QVSamplerSound* sound, int sampleIndex, int blockSize, double outputRate) override;
    void setPitchRatio (double ratio) override;
    void setTempoRatio (double ratio) override;
    void setSpeed (double newSpeed) override;
    void render (const juce::AudioSourceChannelInfo& info) override;

    // Per note: the voice builds one back end and switches the formant factor with the sound.
    void setFormant (bool shouldSendFormant) noexcept { formant = shouldSendFormant; }
    bool getFormant() const noexcept { return formant; }

    static double workingRateFor (double fileRate, double outputRate) noexcept;
    double getWorkingRate() const noexcept { return workingRate; }
    Shifter& getShifter() noexcept { return *shifter; }

private:
    QVResampler inputResampler;
    std::unique_ptr<Shifter> shifter;
    QVResampler outputResampler;
    bool formant;
    double tempoRatio = 1.0;
    double speed = 1.0;
    double workingRate = 0.0;
};
