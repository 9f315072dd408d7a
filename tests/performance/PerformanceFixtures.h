#pragma once

#include <array>
#include <initializer_list>
#include <memory>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

#include "core/QVPlayhead.h"
#include "performance/QVArpEngine.h"

namespace tessellon::test
{
// One MIDI event, its position counted from wherever the caller's time line starts.
struct MidiEvent
{
    int position = 0;
    int type = 0;  // status without channel: 0x80, 0x90, 0xb0, 0xe0 ...
    int note = 0;  // first data byte
    int value = 0; // second data byte (velocity, controller value)
    int channel = 0;
    int pitchWheel = 0; // 0..16383 for pitch-wheel events

    bool isNoteOn() const { return type == 0x90 && value > 0; }
    bool isNoteOff() const { return type == 0x80 || (type == 0x90 && value == 0); }
};

std::vector<MidiEvent> eventsOf (const juce::MidiBuffer& midi, int offset = 0);

// A play head at 120 bpm, 48 kHz with its lengths computed: a 1/16 step lasts 6000 samples.
void preparePlayhead (QVPlayhead& playhead, double sampleRate = 48000.0, double tempo = 120.0);

// The parameters an arpeggiator reads of its layer, with a layer's ranges and defaults.
struct LayerParameters
{
    QVParameterBool enabled{ true };
    QVParameterBool linked{ false };
    QVParameterEnum<QVVoiceMode> voiceMode{ { QVVoiceMode::MONO, QVVoiceMode::LEGATO, QVVoiceMode::POLY },
                                            QVVoiceMode::POLY };
    QVParameterRangedNorm<float> glide{ 0.0f };
};

// The four layers of one state with their arpeggiators wired to each other, as a state wires them.
struct ArpState
{
    explicit ArpState (const QVPlayhead& playhead, const QVArpsManager* arpsManager = nullptr);

    QVArpEngine& engine (int layer) { return *engines[(size_t)layer]; }
    LayerParameters& layer (int index) { return layers[(size_t)index]; }
    void link (std::initializer_list<int> linkedLayers);

    std::array<LayerParameters, 4> layers;
    std::array<std::unique_ptr<QVArpEngine>, 4> engines;
};
} // namespace tessellon::test
