#pragma once

#include "sampler/QVResampler.h"
#include "sampler/QVSamplerVoiceMPEBackend.h"

// Plays the reader at the output rate times the pitch ratio: pitch and speed are one.
class QVSamplerVoiceMPEBackendResampling : public QVSamplerVoiceMPEBackend, private QVResampler::PieceInput
{
public:
    // Pitch and rate together never read faster than this many frames per output frame; the
    // resampler's buffer is sized for it ahead of time.
    static constexpr double maxRatio = 64.0;
    static constexpr double minRatio = 1.0 / 1024.0;

    QVSamplerVoiceMPEBackendResampling();
    ~QVSamplerVoiceMPEBackendResampling() override;

    void prepareAhead (double outputRate) override;
    void startNote (QVSamplerSound* sound, int sampleIndex, int blockSize, double outputRate) override;
    void setPitchRatio (double ratio) override;
    void render (const juce::AudioSourceChannelInfo& info) override;
    int renderChannels (const juce::AudioSourceChannelInfo& info) override;

    // The resampler's current ratio (file frames per output frame).
    double getResamplingRatio() const noexcept { return resampler.getResamplingRatio(); }
    double getRateRatio() const noexcept { return rateRatio; }
    QVResampler& getResampler() noexcept { return resampler; }

private:
    void applyRatio() noexcept;

    bool readPieces (juce::AudioBuffer<float>& destination, int startSample, const int* lengths,
                     int numPieces) noexcept override
    {
        return QVSamplerVoiceMPEBackend::readPieces (destination, startSample, lengths, numPieces);
    }

    QVResampler resampler;
    double pitchRatio = 1.0;
    double rateRatio = 1.0;
};
