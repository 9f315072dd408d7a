/*
 * Turns MIDI buffers into plain records that tests can compare, and sets up the play head and the
 * four arpeggiators they run. The arpeggiators are wired in two passes, because each one receives
 * pointers to all four.
 */
#include "PerformanceFixtures.h"

namespace tessellon::test
{
std::vector<MidiEvent> eventsOf (const juce::MidiBuffer& midi, int offset)
{
    std::vector<MidiEvent> events;

    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        MidiEvent event;
        event.position = metadata.samplePosition + offset;
        // Drops the channel nibble: status 0x91 gives type 0x90, and the channel field becomes 2.
        event.type = metadata.data[0] & 0xf0;
        event.channel = message.getChannel();
        // Shorter messages leave the missing data fields at 0. A pitch wheel event fills both with
        // its raw 7-bit halves as well as pitchWheel.
        if (metadata.numBytes > 1)
            event.note = metadata.data[1];
        if (metadata.numBytes > 2)
            event.value = metadata.data[2];
        if (message.isPitchWheel())
            event.pitchWheel = message.getPitchWheelValue();
        events.push_back (event);
    }

    return events;
}

void preparePlayhead (QVPlayhead& playhead, double sampleRate, double tempo)
{
    playhead.sampleRate = sampleRate;
    playhead.setTempo (tempo, false);
    playhead.updateLengths();
}

ArpState::ArpState (const QVPlayhead& playhead, const QVArpsManager* arpsManager)
{
    for (int i = 0; i < 4; ++i)
    {
        auto& p = layers[(size_t)i];
        engines[(size_t)i] = std::make_unique<QVArpEngine> (
            playhead, QVArpEngine::LayerControls{ i, p.enabled, p.linked, p.voiceMode, p.glide },
            arpsManager);
    }

    const std::array<QVArpEngine*, 4> all{ engines[0].get(), engines[1].get(), engines[2].get(),
                                           engines[3].get() };
    for (auto& e : engines)
        e->setStateEngines (all);
}

void ArpState::link (std::initializer_list<int> linkedLayers)
{
    // Clearing first makes the call replace the earlier links instead of adding to them; an empty
    // list unlinks all four.
    for (auto& l : layers)
        l.linked.setOn (false);
    for (int index : linkedLayers)
        layers[(size_t)index].linked.setOn (true);
}
} // namespace tessellon::test
