#pragma once

#include <array>
#include <cstddef>
#include <memory>

#include "effects/QVNoiseSound.h"

namespace QVEffects
{
// The fifteen decoded noise recordings, in table order. Immutable once built; every noise generator
// shares the process-wide table and plays its sample buffers by reference.
class QVNoiseSamples
{
public:
    static constexpr int numRecordings = 15;

    struct EncodedFile
    {
        const void* data = nullptr;
        size_t numBytes = 0;
    };

    // Decodes each file (FLAC); one that does not decode gives a sound without data.
    explicit QVNoiseSamples (const std::array<EncodedFile, numRecordings>& files);

    // The table of the embedded recordings ("NOISE01_flac" .. "NOISE15_flac"). Decoded on the first call
    // and kept until the process ends, so it is decoded once per process however often noise generators
    // come and go. A thread that calls while another decodes blocks until the table is there (no spin);
    // call it first off the audio thread and outside any lock the audio thread takes.
    static std::shared_ptr<const QVNoiseSamples> getShared();

    // The recording of a type index; an index outside the table gives the nearest recording.
    const QVNoiseSound& getSound (int index) const noexcept;

private:
    std::array<QVNoiseSound::Ptr, numRecordings> sounds;

    JUCE_DECLARE_NON_COPYABLE (QVNoiseSamples)
};
} // namespace QVEffects
