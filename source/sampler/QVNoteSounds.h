#pragma once

#include <array>

class QVSamplerSound;

// The sounds one note starts. A note can match more sounds than a layer has voices; each voice started
// for one of the first of them would be taken over by a later one in the same call, before it made any
// sound. So only the last `capacity` matches are kept, and the note's work stays the same however many
// sounds the layer has: the audio thread must never spend longer than a block on one note.
template <int capacity>
class QVNoteSounds
{
public:
    // Keeps the last of the layer's sounds that the note plays; those passed over move on their
    // round-robin as if they had started and been taken over at once.
    template <typename Layer>
    void collect (const Layer& layer, int key, int velocity, int roundRobinSlot)
    {
        layer.forEachSound (
            [&] (auto* sound)
            {
                const auto settings = sound->readSettings();

                if (settings.matchesKey (key) && settings.matchesVelocity (velocity) &&
                    settings.roundRobinLayer == roundRobinSlot)
                    if (auto* passedOver = add (sound))
                        passedOver->advanceRoundRobin();
            });
    }

    // Keeps the sound; returns the one it pushes out (the oldest kept), or null.
    QVSamplerSound* add (QVSamplerSound* sound) noexcept
    {
        auto& slot = sounds[(size_t)(count % capacity)];
        auto* pushedOut = count >= capacity ? slot : nullptr;
        slot = sound;
        ++count;
        return pushedOut;
    }

    // The kept sounds, in the order they were added.
    template <typename Function>
    void forEach (Function&& function) const
    {
        for (int i = count > capacity ? count - capacity : 0; i < count; ++i)
            function (sounds[(size_t)(i % capacity)]);
    }

private:
    std::array<QVSamplerSound*, capacity> sounds{};
    int count = 0;
};
