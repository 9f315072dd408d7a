#include "core/QVProcessor.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "editor/QVEditor.h"
#include "kiln/XmlReader.h"
#include "library/QVLibraryIndex.h"
#include "library/QVLibraryManager.h"
#include "resources/QVImages.h"

namespace
{
bool isMonoOrStereo (const juce::AudioChannelSet& set)
{
    return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
}

// Presets are chosen by their place among identifiers ordered by character code.
std::vector<juce::String> sortedByCharacterCode (const QVLibraryManager::IdSet& ids)
{
    std::vector<juce::String> sorted (ids.begin(), ids.end());
    std::sort (sorted.begin(), sorted.end(),
               [] (const juce::String& a, const juce::String& b) { return a.compare (b) < 0; });
    return sorted;
}

std::int64_t toSamples (double samples) noexcept
{
    // A position beyond the 64-bit range, or not a number, would be undefined to convert.
    constexpr auto limit = 9.2e18;
    return std::isfinite (samples) ? (std::int64_t)juce::jlimit (-limit, limit, std::floor (samples)) : 0;
}
} // namespace

juce::AudioProcessor::BusesProperties QVProcessor::createBuses()
{
    auto buses = BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true);

    for (int i = 1; i <= numLayerBuses; ++i)
        buses = buses.withOutput ("Layer " + juce::String (i), juce::AudioChannelSet::stereo(), true);

    return buses;
}

QVProcessor::QVProcessor()
    : juce::AudioProcessor (createBuses()), images (QVImages::getShared()), playhead (&getCallbackLock()),
      manager (*this, &playhead)
{
}

QVProcessor::~QVProcessor()
{
    teardownLock = lockMessageThreadForHostCall();
    programChange.cancel();
}

//==============================================================================
const juce::String QVProcessor::getName() const
{
    return "Tessellon";
}

double QVProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool QVProcessor::acceptsMidi() const
{
    return true;
}

bool QVProcessor::producesMidi() const
{
    return true;
}

bool QVProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* QVProcessor::createEditor()
{
    return new QVEditor (*this);
}

bool QVProcessor::hasEditor() const
{
    return true;
}

//==============================================================================
int QVProcessor::getNumPrograms()
{
    return numPrograms;
}

int QVProcessor::getCurrentProgram()
{
    return program.load (std::memory_order_relaxed);
}

void QVProcessor::setCurrentProgram (int index)
{
    program = index;

    if (juce::MessageManager::existsAndIsCurrentThread())
        applyProgramChange();
    else
        programChange.signal();
}

const juce::String QVProcessor::getProgramName (int index)
{
    return index == 0 ? juce::String ("INIT") : "Preset " + juce::String (index);
}

void QVProcessor::changeProgramName (int, const juce::String&) {}

void QVProcessor::applyProgramChange()
{
    // Several changes in quick succession: only the last one is acted on.
    loadProgram (bank.load (std::memory_order_relaxed), program.load (std::memory_order_relaxed));
}

void QVProcessor::loadProgram (int bankNumber, int programNumber)
{
    if (bankNumber < 0 || programNumber < 0)
        return;

    if (programNumber == 0)
    {
        manager.initState();
        return;
    }

    const auto index = (size_t)(programNumber - 1);
    auto& library = manager.getLibraryManager();
    std::vector<juce::String> presets;

    {
        const juce::ScopedLock lock (library.getIndex().getLock());

        if (bankNumber == 0)
        {
            presets = sortedByCharacterCode (library.getIndex().getUserPresets());
        }
        else
        {
            // Banks count packs from the end of the list: bank 1 is the last pack.
            const auto numPacks = (int)(std::uint16_t)library.getNumPacks();

            if (bankNumber > numPacks)
                return;

            if (const auto* pack = library.getPack (numPacks - bankNumber))
                presets = sortedByCharacterCode (pack->presets);
        }
    }

    if (index < presets.size())
        library.loadPreset (presets[index]);
}

//==============================================================================
void QVProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    // The play head and the model change under everything the message thread builds: a preset loaded
    // after a program change reads the play head's lengths, and a state swapped in is prepared at the
    // model's rate and block size. A host preparing from a thread of its own waits for the message thread
    // to stop at a safe point, as it does to replace the state.
    const auto messageThreadLock = lockMessageThreadForHostCall();

    playhead.sampleRate = sampleRate;

    const auto* mainBus = getBus (false, 0);
    playhead.mainChannels = (std::uint8_t) (mainBus != nullptr ? mainBus->getNumberOfChannels() : 0);
    playhead.updateLengths();

    for (int i = 0; i < numLayerBuses; ++i)
    {
        const auto* bus = getBus (false, i + 1);
        playhead.layerChannels[(size_t)i] = bus != nullptr && bus->isEnabled()
                                                ? (std::uint8_t)bus->getNumberOfChannels()
                                                : playhead.mainChannels;
    }

    manager.prepareToPlay (sampleRate, maximumBlockSize);
}

void QVProcessor::releaseResources() {}

void QVProcessor::syncWithHost (const juce::AudioPlayHead::PositionInfo& position)
{
    if (!playhead.syncToHost || juce::JUCEApplicationBase::isStandaloneApp())
        return;

    playhead.setPlaying (position.getIsPlaying(), true);
    playhead.setTempo (position.getBpm().orFallback (120.0), true);

    const auto timeInSamples = position.getTimeInSamples();
    const auto quarterNotes = position.getPpqPosition();

    // Some hosts report time 0 while their musical position says otherwise; the musical position wins.
    if (timeInSamples.hasValue() && *timeInSamples == 0 && (!quarterNotes.hasValue() || *quarterNotes != 0.0))
    {
        const auto samplesPerQuarterNote = 60.0 / playhead.tempo * playhead.sampleRate;
        playhead.position = toSamples (quarterNotes.orFallback (0.0) * samplesPerQuarterNote);
    }
    else
    {
        playhead.position = timeInSamples.orFallback (0);
    }
}

void QVProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;

    if (auto* hostPlayHead = getPlayHead())
        if (const auto position = hostPlayHead->getPosition())
            syncWithHost (*position);

    // Raw bytes, so that no message is built (a long system-exclusive one would allocate).
    for (const auto metadata : midi)
    {
        const auto status = metadata.numBytes > 0 ? metadata.data[0] & 0xf0 : 0;

        if (status == 0xb0 && metadata.numBytes >= 3 && metadata.data[1] == 0)
        {
            bank = metadata.data[2];
        }
        else if (status == 0xc0 && metadata.numBytes >= 2)
        {
            program = metadata.data[1];
            programChange.signal();
        }
    }

    buffer.clear();

    // Views that refer to the host's channels: nothing is copied to feed the buses. A bus the buffer
    // does not carry in full gets no view.
    const auto viewOf = [&] (int busIndex, std::optional<juce::AudioBuffer<float>>& view)
    {
        view.reset();
        const auto* bus = getBus (false, busIndex);

        if (bus == nullptr || !bus->isEnabled() || bus->getNumberOfChannels() == 0)
            return;

        const auto first = getChannelIndexInProcessBlockBuffer (false, busIndex, 0);
        if (first + bus->getNumberOfChannels() <= buffer.getNumChannels())
            view.emplace (buffer.getArrayOfWritePointers() + first, bus->getNumberOfChannels(),
                          buffer.getNumSamples());
    };

    viewOf (0, mainView);
    for (int i = 0; i < numLayerBuses; ++i)
        viewOf (i + 1, layerViews[(size_t)i]);

    if (mainView.has_value())
    {
        manager.processBlock (*mainView, midi, layerViews);
    }
    else
    {
        // No main output to write to; the states still run, so that fades and notes go on.
        juce::AudioBuffer<float> noChannels (buffer.getArrayOfWritePointers(), 0, buffer.getNumSamples());
        manager.processBlock (noChannels, midi, layerViews);
    }
}

//==============================================================================
std::unique_ptr<juce::MessageManagerLock> QVProcessor::lockMessageThreadForHostCall()
{
    // A host may call from a thread of its own (a Linux VST3 host always does: the plug-in's message
    // thread is separate). The state is then read or replaced while the message thread waits at a safe
    // point, so no timer, listener or editor runs against a state that is being swapped.
    if (juce::MessageManager::existsAndIsCurrentThread())
        return {};

    return std::make_unique<juce::MessageManagerLock>();
}

void QVProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto messageThreadLock = lockMessageThreadForHostCall();

    juce::XmlElement root (QVManager::stateRootTag);
    manager.saveState (&root, QVManager::hostStateMode);
    copyXmlToBinary (root, destData);
}

void QVProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A restored project forgets the last bank and program: a later program change does nothing until
    // the next bank select.
    bank = -1;
    program = 0;

    const auto messageThreadLock = lockMessageThreadForHostCall();

    if (const auto xml = kiln::XmlReader::parseBinaryState (data, sizeInBytes))
        if (xml->hasTagName (QVManager::stateRootTag))
            manager.loadState (xml.get(), QVManager::hostStateMode);
}

//==============================================================================
bool QVProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    if (!layout.inputBuses.isEmpty())
        return false;

    const auto numOutputs = layout.outputBuses.size();
    if (numOutputs != 1 && numOutputs != 1 + numLayerBuses)
        return false;

    if (!isMonoOrStereo (layout.outputBuses[0]))
        return false;

    if (numOutputs == 1)
        return true;

    const auto& firstLayer = layout.outputBuses[1];
    if (!isMonoOrStereo (firstLayer) && !firstLayer.isDisabled())
        return false;

    for (int i = 2; i < numOutputs; ++i)
        if (layout.outputBuses[i] != firstLayer)
            return false;

    return true;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QVProcessor();
}
