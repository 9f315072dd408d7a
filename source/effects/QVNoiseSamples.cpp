#include "effects/QVNoiseSamples.h"

#include "resources/QVBinaryResources.h"

namespace QVEffects
{
QVNoiseSamples::QVNoiseSamples (const std::array<EncodedFile, numRecordings>& files)
{
    for (size_t i = 0; i < sounds.size(); ++i)
        sounds[i] = new QVNoiseSound (files[i].data, files[i].numBytes);
}

std::shared_ptr<const QVNoiseSamples> QVNoiseSamples::getShared()
{
    // A function-local static: the first caller decodes, concurrent callers wait on the compiler's
    // initialisation guard, and the table is never freed, so it is never decoded a second time.
    static const std::shared_ptr<const QVNoiseSamples> table = []
    {
        std::array<EncodedFile, numRecordings> files;

        for (int i = 0; i < numRecordings; ++i)
        {
            const auto name = "NOISE" + juce::String (i + 1).paddedLeft ('0', 2) + "_flac";
            int size = 0;
            const auto* bytes = QVBinaryResources::getNoiseSample (name.toRawUTF8(), size);
            files[(size_t)i] = { bytes, bytes != nullptr && size > 0 ? (size_t)size : 0 };
        }

        return std::make_shared<const QVNoiseSamples> (files);
    }();

    return table;
}

const QVNoiseSound& QVNoiseSamples::getSound (int index) const noexcept
{
    return *sounds[(size_t)juce::jlimit (0, numRecordings - 1, index)];
}
} // namespace QVEffects
