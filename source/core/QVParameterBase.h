#pragma once

// What playback reads from every internal parameter, whatever its kind.
class QVParameterBase
{
public:
    virtual ~QVParameterBase() = default;

    // The normalised value that playback uses: the stored value, or what a bound modulation link makes
    // of it. Lock-free and allocation-free, so voices and effects call it per block on the audio thread.
    // The argument is handed on to the link's source unchanged; every caller passes 0.
    virtual float getModulatedValue (int voice) const noexcept = 0;
};
