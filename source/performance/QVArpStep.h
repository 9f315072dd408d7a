#pragma once

#include "core/QVValueDescription.h"
#include "performance/QVArpSequencerType.h"

// One step of the arpeggiator's 32-step sequencer.
struct QVArpStep
{
    // Each field of a step, described once: steps start from and reset to these defaults, and the rows of
    // the step table read them.
    struct Values
    {
        static constexpr QVValueDescription volume{ "volume", 0.0, 1.0,
                                                    1.0 }; // the velocity of the step's notes

        // A row's sliders reach one octave each way; a random row also draws two.
        static constexpr QVValueDescription octave{
            "octave", -2.0, 2.0, 0.0, { .step = 1.0, .from = -1.0, .to = 1.0 }
        };

        // Kept and edited with the step, not applied to the notes.
        static constexpr QVValueDescription pan{ "pan", -50.0, 50.0, 0.0, { .step = 1.0 } };

        // 1, 2, 3, 4, 6 or 8 hits in the step.
        static constexpr QVValueDescription density{ "density", 0.0, 5.0, 0.0, { .step = 1.0 } };

        // The field a row of the step table shows.
        static constexpr const QVValueDescription& of (QVArpSequencerType type) noexcept
        {
            switch (type)
            {
                case QVArpSequencerType::octave:
                    return octave;
                case QVArpSequencerType::pan:
                    return pan;
                case QVArpSequencerType::density:
                    return density;
                case QVArpSequencerType::volume:
                    break;
            }
            return volume;
        }
    };

    float volume = (float)Values::volume.defaultValue;
    float pan = (float)Values::pan.defaultValue;
    int octaveIndex = (int)Values::octave.defaultValue;
    int density = (int)Values::density.defaultValue;

    bool operator== (const QVArpStep&) const = default;
};
