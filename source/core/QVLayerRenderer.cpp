/*
 * Renders one layer a block at a time. processBlock sends the MIDI through the chord engine and
 * the arpeggiator, then walks it with an event iterator and a sample position, passing events to
 * deliver and the audio between them to renderSubBlock. mpeMode picks which synthesiser receives
 * the events, but both are rendered, so notes released by a mode change can still ring out.
 * prepareToPlay has to come before playback, because the repitching stages and the gain ramp
 * depend on its sample rate.
 */
#include "core/QVLayerRenderer.h"

#include "core/QVLayer.h"
#include "core/QVManager.h"
#include "core/QVSettings.h"
#include "effects/QVEffectsStack.h"
#include "kiln/ApproxEqual.h"
#include "modulation/QVModulationManager.h"
#include "performance/QVArpEngine.h"
#include "performance/QVChordEngine.h"
#include "performance/QVXYPadEngine.h"
#include "sampler/QVMPESynthesiser.h"
#include "sampler/QVRepitchingPool.h"
#include "sampler/QVSamplerVoice.h"
#include "sampler/QVSamplerVoiceMPE.h"
#include "sampler/QVSynthesiser.h"

namespace
{
class QVMPEInstrument : public juce::MPEInstrument
{
public:
    ~QVMPEInstrument() override = default;
};

// Room for every voice of both synthesisers and the preview, so that the list never grows in a block.
constexpr size_t maxActiveNotes = (size_t)(2 * QVSynthesiser::numVoices + 1);
// Reserved ahead so that filtering an ordinary block into arpScratch needs no allocation; a fuller
// block would still grow it.
constexpr size_t midiScratchBytes = 4096;

bool isNoteEvent (const juce::MidiMessage& message) noexcept
{
    // Passing true also counts a note-on with velocity 0, so both ways of writing a note-off are
    // caught.
    return message.isNoteOn (true) || message.isNoteOff (true);
}
} // namespace

QVLayerRenderer::QVLayerRenderer (QVLayer& l, QVManager& manager, QVModulationManager& m, QVXYPadEngine& xy)
    : layer (l), midiManager (manager.getMidiManager()), modulationManager (m), xyPad (xy),
      mpeMode (QVSettings::getInstance().isMpeEnabled()),
      repitchingPool (std::make_unique<QVRepitchingPool>()),
      synthesiser (std::make_unique<QVSynthesiser> (manager.getPlayhead(), m, l)),
      mpeInstrument (std::make_unique<QVMPEInstrument>()),
      mpeSynthesiser (std::make_unique<QVMPESynthesiser> (*mpeInstrument, manager.getPlayhead(), m, l))
{
    synthesiser->setRepitchingPool (*repitchingPool);
    mpeSynthesiser->setRepitchingPool (*repitchingPool);
    updateZoneLayout();
    // Registered after both synthesisers exist, because a bend-range callback runs
    // updateZoneLayout, which uses the plain synthesiser and the MPE instrument.
    midiManager.addListener (this);
    roundRobinIndex.fill (0);
    activeNotes.reserve (maxActiveNotes);
    arpScratch.ensureSize (midiScratchBytes);
}

QVLayerRenderer::~QVLayerRenderer()
{
    // Comes first, so that no bend-range callback arrives while the members below are going away.
    midiManager.removeListener (this);
    // The MPE synthesiser was built on a reference to the instrument, so it has to go before it.
    mpeSynthesiser.reset();
    mpeInstrument.reset();
    synthesiser.reset();
    repitchingPool.reset();
}

void QVLayerRenderer::updateRepitchingStages()
{
    int repitching = 0;
    layer.forEachSound ([&repitching] (const QVSamplerSound* sound)
                        { repitching += sound->getRepitchMode() == QVRepitchMode::repitching ? 1 : 0; });

    prepareRepitchingStages (repitching);
}

void QVLayerRenderer::prepareRepitchingStages (int numRepitchingSounds)
{
    // Before prepareToPlay the rate is 0 and nothing is built; prepareToPlay counts the sounds
    // again once the rate is known. The negated test also turns away NaN.
    if (numRepitchingSounds <= 0 || !(sampleRate > 0.0))
        return;

    const auto capacity = QVRepitchingPool::capacityFor (sampleRate);
    repitchingPool->prepare (sampleRate, layer.getKind() == QVLayer::previewKind
                                             ? std::min (capacity, numRepitchingSounds)
                                             : capacity);
}

void QVLayerRenderer::prepareToPlay (double newSampleRate, int blockSize)
{
    layer.getChordEngine().prepare (newSampleRate);

    // A new rate stops every voice first, so the stages can be rebuilt.
    synthesiser->setCurrentPlaybackSampleRate (newSampleRate);
    mpeSynthesiser->setCurrentPlaybackSampleRate (newSampleRate);
    // Must be set before updateRepitchingStages, which reads this member and not the argument.
    sampleRate = newSampleRate;
    updateRepitchingStages();

    layerBuffer.setSize (2, juce::jmax (1, blockSize));

    // Ten milliseconds in samples: 441 at 44100 Hz, 480 at 48000 Hz.
    gainRampLength = (int)std::floor (newSampleRate * 0.01);
    layerGain.reset (gainRampLength);
    // The smoother is declared at 0; jumping to 1 keeps the first block from fading in.
    layerGain.setCurrentAndTargetValue (1.0f);
    level.store (0.0f);

    activeNotes.reserve (maxActiveNotes);
    arpScratch.ensureSize (midiScratchBytes);
}

//==============================================================================
int QVLayerRenderer::getRoundRobinIndex (int note) const noexcept
{
    if (!juce::isPositiveAndBelow (note, 128))
        return 0;

    const int i = roundRobinIndex[(size_t)note];
    // The layer count may have dropped since the index was stored: a stored 3 with two layers
    // reads as 0.
    return i < layer.getRoundRobinLayers() ? i : 0;
}

void QVLayerRenderer::advanceRoundRobin (int note) noexcept
{
    if (!juce::isPositiveAndBelow (note, 128))
        return;

    const int k = layer.getRoundRobinLayers();
    int i = roundRobinIndex[(size_t)note];

    if (k <= 1)
    {
        i = 0;
    }
    else
    {
        switch (layer.getRoundRobinMode())
        {
            case 0:
                // Steps in order and wraps: with k = 3 the index goes 0, 1, 2, 0.
                i = i > k ? 0 : (i + 1) % k;
                break;
            case 1:
            {
                juce::Random fresh;
                // Draws from the k - 1 other layers and skips over the current one, so none plays
                // twice running. With k = 4 and i = 2, draws of 0, 1 and 2 give 0, 1 and 3. The k
                // <= 1 case above keeps the bound positive.
                const int r = fresh.nextInt (k - 1);
                i = r < i ? r : r + 1;
                break;
            }
            case 2:
                // Unlike mode 1, this may pick the same layer again.
                i = random.nextInt (k);
                break;
            default:
                break;
        }
    }

    roundRobinIndex[(size_t)note] = (std::uint8_t)juce::jlimit (0, 255, i);
}

//==============================================================================
void QVLayerRenderer::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int n = buffer.getNumSamples();
    auto& stack = layer.getEffectsStack();
    const bool layerOn = layer.getEnabled().isOn();

    if (!layerOn)
        stack.resetNoiseGenerators();

    if (const bool mpe = QVSettings::getInstance().isMpeEnabled(); mpe != mpeMode)
    {
        // The synthesiser being left gets no further events, so its notes are released here; their
        // note-offs would go to the other one. Passing true lets them tail off.
        if (mpe)
            synthesiser->allNotesOff (0, true);
        else
            mpeSynthesiser->turnOffAllVoices (true);

        stack.resetNoiseGenerators();
        mpeMode = mpe;
    }

    // Runs before the arpeggiator, which therefore takes in whatever the chord engine leaves in
    // the block.
    if (auto& chords = layer.getChordEngine(); chords.isEnabled())
        chords.processMidi (midi, n);

    auto& arp = layer.getArpEngine();

    if (arp.isActive())
    {
        // Has to read the block before the notes are stripped from it below.
        arp.processIncomingMidi (midi);

        // The arpeggiator plays the notes; everything else goes on in order.
        arpScratch.clear();
        for (const auto metadata : midi)
            if (const auto message = metadata.getMessage(); !isNoteEvent (message))
                arpScratch.addEvent (message, metadata.samplePosition);

        midi.clear();
        midi.addEvents (arpScratch, 0, -1, 0);
        arp.renderNextBlock (midi, n);
    }
    else if (arp.hasSoundingNotes())
    {
        // Switched off with notes still sounding, the arpeggiator keeps being run until none are
        // left. The player's own notes stay in the block here.
        arp.renderNextBlock (midi, n);
    }

    // A block longer than the prepared size still fits, at the price of an allocation; a shorter
    // one reuses the storage.
    if (layerBuffer.getNumSamples() < n)
        layerBuffer.setSize (2, n, false, false, true);

    juce::AudioBuffer<float> block (layerBuffer.getArrayOfWritePointers(), 2, 0, n);
    // Cleared through its pointers: the sub-block views write into it behind its back, so its silent
    // flag must not be set.
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::clear (block.getWritePointer (channel), n);

    int p = 0;
    auto current = midi.cbegin();
    const auto end = midi.cend();

    while (p < n)
    {
        const auto split = current == end ? end : QVModulationManager::findNextSplitEvent (midi, current);
        // Events ahead of the split are delivered together, then the audio up to it is rendered.
        // With n = 512 and a split at 300, the pieces are 128, 128 and 44 samples, then 128 and
        // 84.
        const int stop = split == end ? n : juce::jmin (n, (*split).samplePosition);

        for (; current != split; ++current)
            deliver ((*current).getMessage(), layerOn);

        while (p < stop)
        {
            const int length = juce::jmin (stop - p, maxSubBlock);
            renderSubBlock (p, length);
            p += length;
        }
    }

    // Events at or past the end of the block still reach the synthesisers (a note-off must not be lost).
    for (; current != end; ++current)
        deliver ((*current).getMessage(), layerOn);

    const auto index = layer.getIndex();
    const float target = xyPad.isActive() && xyPad.isLayerEnabled (index) ? xyPad.getLayerGain (index) : 1.0f;

    // Compared with the ramp's target, not its current value, so a ramp under way is not started
    // again on each block.
    if (!kiln::approxEqual (target, layerGain.getTargetValue()))
    {
        if (gainRampLength > 0)
            layerGain.setTargetValue (target);
        else
            layerGain.setCurrentAndTargetValue (target);
    }

    if (layerGain.isSmoothing())
        layerGain.applyGain (block, n);
    else if (!kiln::approxEqual (layerGain.getTargetValue(), 1.0f))
        block.applyGain (layerGain.getTargetValue());

    const auto peak = block.getMagnitude (0, n);
    // Holds the loudest peak across blocks until getLevel reads it and sets it back to 0.
    if (peak > level.load (std::memory_order_relaxed))
        level.store (peak, std::memory_order_relaxed);

    // Adds to what the buffer already holds; a mono buffer receives the left channel alone.
    for (int channel = 0; channel < juce::jmin (2, buffer.getNumChannels()); ++channel)
        buffer.addFrom (channel, 0, block, channel, 0, n);

    // The editor's copy is only for display: skip a block rather than wait for the message thread.
    if (std::unique_lock<std::mutex> lock (activeNotesMutex, std::try_to_lock); lock.owns_lock())
    {
        activeNotes.clear();

        const auto add = [this] (auto* voice)
        {
            if (activeNotes.size() < activeNotes.capacity())
                activeNotes.push_back ({ voice->getSamplerSound(), voice->getEnvelopeLevel(),
                                         voice->getCrossfadePosition(), voice->getPlayPosition() });
        };

        mpeSynthesiser->forEachActiveVoice (add);
        synthesiser->forEachActiveVoice (add);
    }
}

void QVLayerRenderer::deliver (const juce::MidiMessage& message, bool layerOn)
{
    const bool noteOn = message.isNoteOn (false);

    if (noteOn)
        modulationManager.retriggerEngines();

    if (mpeMode)
        mpeInstrument->processNextMidiEvent (message);
    else
        synthesiser->handleMidiEvent (message);

    // A disabled layer withholds just the note-ons from the effects; note-offs and controllers
    // still arrive, so nothing held there misses its release.
    if (!(noteOn && !layerOn))
        layer.getEffectsStack().handleMidiMessage (message, mpeMode);
}

void QVLayerRenderer::renderSubBlock (int start, int length)
{
    auto& stack = layer.getEffectsStack();
    juce::AudioBuffer<float> view (layerBuffer.getArrayOfWritePointers(), 2, start, length);

    // The stack opens the block before any voice writes to it, and processes it in place once both
    // synthesisers have rendered. deliver has already passed on the events, hence the empty MIDI.
    stack.beginBlock (view);
    mpeSynthesiser->renderNextBlock (view, emptyMidi, 0, length);
    synthesiser->renderNextBlock (view, emptyMidi, 0, length);
    stack.process (view, emptyMidi);
}

//==============================================================================
void QVLayerRenderer::copyActiveNotes (std::vector<ActiveNote>& destination)
{
    // May wait here, while processBlock only tries the lock and skips its update if this copy is
    // running.
    const std::lock_guard<std::mutex> lock (activeNotesMutex);
    destination = activeNotes;
}

// Cuts voices without a tail, unlike the mode change in processBlock, and covers both synthesisers
// whatever the mode.
void QVLayerRenderer::allNotesOff()
{
    layer.getEffectsStack().resetNoiseGenerators();
    synthesiser->stopAllVoicesNow();
    synthesiser->stopPreview (false);
    mpeSynthesiser->turnOffAllVoices (false);
}

void QVLayerRenderer::startPreview (QVSamplerSound* sound)
{
    if (sound != nullptr)
        synthesiser->startPreview (*sound);
}

void QVLayerRenderer::stopPreview()
{
    synthesiser->stopPreview (false);
}

void QVLayerRenderer::stopVoicesUsingSound (QVSamplerSound* sound)
{
    // Both are asked, because the synthesiser not in use may still have voices fading on the
    // sound.
    synthesiser->stopVoicesUsingSound (sound);
    mpeSynthesiser->stopVoicesUsingSound (sound);
}

void QVLayerRenderer::stopVoicesUsingSounds (const QVSoundSet& sounds)
{
    synthesiser->stopVoicesUsingSounds (sounds);
    mpeSynthesiser->stopVoicesUsingSounds (sounds);
}

void QVLayerRenderer::updateZoneLayout()
{
    juce::MPEZoneLayout layout;
    // One lower zone with 15 member channels: channel 1 is the master and 2 to 16 carry the notes.
    // The layout is rebuilt whole whichever range changed, and setting it releases the
    // instrument's playing notes.
    layout.setLowerZone (15, midiManager.getPerNotePitchBendRange(), midiManager.getMasterPitchBendRange());
    synthesiser->setPitchBendRange (midiManager.getMasterPitchBendRange());
    mpeInstrument->setZoneLayout (layout);
}
