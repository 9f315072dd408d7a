#pragma once

#include <array>

class QVSamplerSound;

// The sounds one note starts. A note can match more sounds than a layer has voices; each voice started
// for one of the first of them would be taken over by a later one in the same call, before it made any
// sound. So only the last `capacity` matches count: they are looked for from the end of the list, a word
// of each sound read, and the search stops once they are found. Together with the audio thread's other
// work a note-on stays within its block whatever the number of sounds in the layer.
template <int capacity>
class QVNoteSounds
{
public:
    template <typename Layer>
    void collect (const Layer& layer, int key, int velocity, int roundRobinSlot)
    {
        layer.forEachSoundFromLast (
            [&] (auto* sound)
            {
                if (sound->playsNote (key, velocity, roundRobinSlot))
                    sounds[(size_t)count++] = sound;

                return count < capacity;
            });
    }

    // The kept sounds, in the order of the layer's list.
    template <typename Function>
    void forEach (Function&& function) const
    {
        for (int i = count; --i >= 0;)
            function (sounds[(size_t)i]);
    }

private:
    std::array<QVSamplerSound*, capacity> sounds{};
    int count = 0;
};
