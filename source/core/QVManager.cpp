/*
 * Owns the services of one plugin instance and the model with its playing state, and passes the
 * processor's calls on to them. In each audio block MIDI goes through the on-screen keyboards and
 * the MIDI manager before the model renders. loadState and initState replace the whole state
 * through installNewState, which fills a new one aside and swaps it in between two listener calls.
 * copyLayer and pasteLayer instead work on the current state under the processor's callback lock,
 * with layerClipboard carrying the XML from one to the other.
 */
#include "core/QVManager.h"

#include "core/QVEditorState.h"
#include "core/QVLayer.h"
#include "core/QVMidiManager.h"
#include "core/QVModel.h"
#include "core/QVPopupController.h"
#include "core/QVProcessor.h"
#include "core/QVState.h"
#include "core/QVUndoHistory.h"
#include "groups/QVGroupManager.h"
#include "kiln/ThreadPool.h"
#include "library/QVBrowsingState.h"
#include "library/QVLibraryManager.h"
#include "modulation/QVModulationDestDescriptor.h"
#include "modulation/QVModulationManager.h"
#include "performance/QVArpsManager.h"
#include "sampler/QVPreloadCache.h"
#include "sampler/QVReadCache.h"
#include "sampler/QVSoundFilePool.h"

// What the arpeggiator pattern library needs of its instance.
struct QVManager::ArpsManagerOwner : QVArpsManager::Owner
{
    explicit ArpsManagerOwner (QVManager& m) : manager (m) {}

    QVArpEngine& getArpEngineOfCurrentState (int layerIndex) override
    {
        // Looked up on each call, because installNewState replaces the state and a stored
        // reference would be left pointing at the old one.
        return manager.getCurrentState().getLayer (layerIndex).getArpEngine();
    }

    void addPopupMessage (int popupType, const juce::String& text) override
    {
        // The type arrives as a plain int and is cast unchecked, so callers must pass a value of
        // QVPopupType.
        manager.getPopupController().addPopupMessage ((QVPopupType)popupType, text, {}, nullptr);
    }

    QVManager& manager;
};

// The group manager's view of the library it imports into.
struct QVManager::GroupsSampleLibrary : QVGroupManager::SampleLibrary
{
    explicit GroupsSampleLibrary (QVLibraryManager& l) : library (l) {}

    bool deferWhileMoving (std::function<void()> call) override
    {
        return library.deferWhileMoving (std::move (call));
    }

    bool claimSampleFolder (const juce::String& folderName) override
    {
        return library.claimSampleFolder (folderName);
    }

    void releaseSampleFolder (const juce::String& folderName) override
    {
        library.releaseSampleFolder (folderName);
    }

    // Not owned: the manager's library manager, which has to outlive this adapter.
    QVLibraryManager& library;
};

const juce::String QVManager::stateRootTag = juce::String ("Corvantis.Tessellon") + "_State";
const juce::String QVManager::presetRootTag = juce::String ("Corvantis.Tessellon") + "_Preset";

QVManager::QVManager (QVProcessor& owner, QVPlayhead* processorPlayhead)
    : processor (owner), playhead (processorPlayhead)
{
    undoHistory = std::make_unique<QVUndoHistory> (this);
    formatManager = std::make_unique<juce::AudioFormatManager>();
    midiManager = std::make_unique<QVMidiManager> (*this);
    libraryManager = std::make_unique<QVLibraryManager> (*this);
    // Built before the group manager, which takes a reference to it; arpsManagerOwner and
    // arpsManager below are paired the same way.
    groupsSampleLibrary = std::make_unique<GroupsSampleLibrary> (*libraryManager);
    groupManager =
        std::make_unique<QVGroupManager> (*this, libraryManager->getLibraryPath(),
                                          QVLibraryManager::getStandardFolders()[2], *groupsSampleLibrary);
    arpsManagerOwner = std::make_unique<ArpsManagerOwner> (*this);
    arpsManager =
        std::make_unique<QVArpsManager> (*arpsManagerOwner, QVArpsManager::getDefaultPatternsFolder());
    popupController = std::make_unique<QVPopupController>();
    // Waits until popupController exists, which it does not yet while the library manager is being
    // constructed.
    libraryManager->showStartupFailure();
    threadPool = kiln::ThreadPool::getShared();
    preloadCache = std::make_unique<QVPreloadCache>();
    readCache = std::make_unique<QVReadCache> (preloadCache.get());
    // Receives raw pointers to the format manager and both caches, so those three must be created
    // earlier and destroyed later than the pool.
    soundFilePool =
        std::make_unique<QVSoundFilePool> (formatManager.get(), preloadCache.get(), readCache.get());
    // The model is given the whole manager, so the services its states may ask for are set up
    // above it.
    model = std::make_unique<QVModel> (*this);
    editorState = std::make_unique<QVEditorState> (*this);
    listeners = std::make_unique<kiln::ListenerList<Listener>>();

    formatManager->registerBasicFormats();
}

// The members go in reverse order of construction; the shared pool ends with its last holder. The
// library's jobs are stopped first, while everything they may reach still stands.
QVManager::~QVManager()
{
    libraryManager->shutDown();
}

// The reference holds until the next state swap; fetch it again after one.
QVState& QVManager::getCurrentState() const noexcept
{
    return model->getState();
}

//==============================================================================
void QVManager::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    model->prepareToPlay (sampleRate, maximumBlockSize);
}

void QVManager::processBlock (juce::AudioBuffer<float>& mainBuffer, juce::MidiBuffer& midi,
                              LayerBusViews& layerViews)
{
    // Passing true adds the notes clicked on the on-screen keyboard to the block, besides showing
    // the block's notes on it. Both keyboards come before processIncoming, so their notes are
    // handled like those from outside.
    midiManager->keyboardState->processNextMidiBuffer (midi, 0, mainBuffer.getNumSamples(), true);
    midiManager->mpeKeyboardState->mergeEventsInto (midi);
    midiManager->processIncoming (midi);

    model->render (mainBuffer, midi, layerViews);
}

//==============================================================================
bool QVManager::isNewerVersion (const juce::XmlElement& element)
{
    // A document without a version counts as the current one and is accepted; an equal or older
    // version passes too.
    return element.getIntAttribute ("v", formatVersion) > formatVersion;
}

void QVManager::showNewerVersionMessage()
{
    // Queued for the editor to show: a host call must never block on a dialog.
    popupController->addPopupMessage (QVPopupType::newerVersion, {}, {}, nullptr);
}

void QVManager::saveState (juce::XmlElement* element, QVDocumentMode mode)
{
    if (element == nullptr)
        return;

    // The number isNewerVersion checks when the document is read back.
    element->setAttribute ("v", formatVersion);
    element->setAttribute ("pv", productVersion);

    // The loaded preset's name, the editor's state and the MIDI settings belong to the host's
    // session, so other modes leave them out.
    if (mode == hostStateMode)
    {
        element->setAttribute ("preset", libraryManager->getBrowsing().getLoadedPreset());
        editorState->saveToXml (*element);
        midiManager->saveToXml (element->createNewChildElement ("MidiManager"));
    }

    // Written in every mode, whereas applyHostStateValues, which reads them, runs for host state
    // alone.
    element->setAttribute ("mpePitchBendDepth", midiManager->getPerNotePitchBendRange());
    element->setAttribute ("globalPitchBendDepth", midiManager->getMasterPitchBendRange());

    model->getState().saveToXml (*element, mode);
}

template <typename Filler>
bool QVManager::installNewState (Filler&& fill)
{
    return installNewState (std::forward<Filler> (fill), [] {});
}

// Returns false if building or filling the state throws; the listeners are then not called and the
// current state stays in place. Otherwise the finisher runs, followed by the swap.
template <typename Filler, typename Finisher>
bool QVManager::installNewState (Filler&& fill, Finisher&& finishBeforeSwap)
{
    std::unique_ptr<QVState> newState;

    // Filling a live state names the layers' groups; a state that fails half-way leaves the names as
    // they were.
    std::array<juce::String, QVState::numLayers> groupNames;
    // Taken before the new state is even constructed, so the copy holds the names that go with the
    // playing state.
    for (int i = 0; i < QVState::numLayers; ++i)
        groupNames[(size_t)i] = groupManager->getGroupName (i);

    try
    {
        newState = std::make_unique<QVState> (*this, QVState::liveKind);
        fill (*newState);
    }
    catch (...)
    {
        newState.reset(); // the half-filled state goes here; the playing one was never touched

        for (int i = 0; i < QVState::numLayers; ++i)
            if (groupManager->getGroupName (i) != groupNames[(size_t)i])
                groupManager->setGroupName (groupNames[(size_t)i], (std::uint8_t)i);

        return false;
    }

    // Outside the try block, so an exception from here reaches the caller and the names are not
    // put back.
    finishBeforeSwap();

    // The old state is still current during this call, which is the listeners' chance to let go of
    // it; by stateChanged the new one is in place.
    listeners->call (&Listener::stateWillChange);
    model->setState (std::move (newState));
    listeners->call (&Listener::stateChanged);
    return true;
}

bool QVManager::loadState (const juce::XmlElement* element, QVDocumentMode mode)
{
    if (element == nullptr)
        return false;

    if (isNewerVersion (*element))
    {
        showNewerVersionMessage();
        return false;
    }

    // A document applies whole or not at all: its own values beside the sound go in only once the new
    // state has been read, so one that fails half-way leaves the instrument as it was.
    return installNewState ([&] (QVState& state) { state.loadFromXml (*element, mode); },
                            [&]
                            {
                                if (mode == hostStateMode)
                                    applyHostStateValues (*element);
                            });
}

void QVManager::applyHostStateValues (const juce::XmlElement& element)
{
    libraryManager->setLoadedPreset (element.getStringAttribute ("preset"));
    editorState->loadFromXml (element);
    // The current range is the default, so a document without the attribute leaves it unchanged.
    // The master range below works the same way.
    midiManager->setPerNotePitchBendRange (
        element.getIntAttribute ("mpePitchBendDepth", midiManager->getPerNotePitchBendRange()));
    midiManager->setMasterPitchBendRange (
        element.getIntAttribute ("globalPitchBendDepth", midiManager->getMasterPitchBendRange()));

    // Without this child element the MIDI manager keeps its present settings.
    if (const auto* midiElement = element.getChildByName ("MidiManager"))
        midiManager->loadFromXml (midiElement);
}

void QVManager::initState()
{
    undoHistory->clear();

    libraryManager->setLoadedPreset ({});
    libraryManager->setSelectedPackIndex (-1);
    libraryManager->setBrowserFolder (QVLibraryManager::Sounds);
    libraryManager->setPresetFilterCategory (0);

    // The filler does nothing, so the new state keeps the values it was constructed with.
    installNewState ([] (QVState&) {});

    // Follows the swap, so getCurrentState already returns the fresh state when the groups are
    // loaded. The index has the 8-bit type the group manager takes.
    for (std::uint8_t layer = 0; layer < QVState::numLayers; ++layer)
        groupManager->loadGroupWithName ({}, layer, false);
}

// Builds a second, complete state beside the playing one. It bypasses installNewState, so
// listeners get no state-change calls and the current state is not replaced.
void QVManager::previewPreset (const juce::XmlElement* element, unsigned int soloLayer)
{
    if (element == nullptr)
        return;

    if (isNewerVersion (*element))
    {
        showNewerVersionMessage();
        return;
    }

    auto preview = std::make_unique<QVState> (*this, QVState::previewKind);
    preview->loadFromXml (*element, hostStateMode);

    // An index of numLayers or more means no solo, and the layers keep the switches they were
    // loaded with. With soloLayer = 1, layer 1 is set to 1.0 and the others to 0.0, in the preview
    // alone.
    if (soloLayer < (unsigned int)QVState::numLayers)
        for (int i = 0; i < QVState::numLayers; ++i)
            preview->getLayer (i).getEnabled().setNormalisedValue ((unsigned int)i == soloLayer ? 1.0f
                                                                                                : 0.0f);

    // Handed over once filled and soloed, so the model does not receive a half-read preview.
    model->setPreviewState (std::move (preview));
}

void QVManager::stopPreview()
{
    model->stopPreview();
}

//==============================================================================
void QVManager::copyLayer (unsigned int layerIndex)
{
    if (layerIndex >= (unsigned int)QVState::numLayers)
        return;

    // Holds off the audio callback while the layer and its modulation are read, so the copy is of
    // one moment.
    const juce::ScopedLock lock (processor.getCallbackLock());

    auto& state = getCurrentState();
    auto& layer = state.getLayer ((int)layerIndex);

    layerClipboard = std::make_unique<juce::XmlElement> ("Layer");
    layer.saveToXml (*layerClipboard, undoMode);
    // Kept as an attribute because pasteLayer hands the name to loadFromXml as a separate
    // argument.
    layerClipboard->setAttribute ("group-name", groupManager->getGroupName ((int)layerIndex));
    layerClipboard->setAttribute ("touched", layer.isTouched() ? 1 : 0);

    // Saves the links of all layers; the loop below cuts them down to this layer's.
    state.getModulationManager().saveState (layerClipboard.get(), undoMode);

    // Only the links into the copied layer travel with it; master links stay where they are.
    if (auto* modulations = layerClipboard->getChildByName ("Modulations"))
    {
        // Runs backwards because a removal shifts the later children down: after child 2 goes, the
        // old child 3 takes its place and has already been checked.
        for (int i = modulations->getNumChildElements(); --i >= 0;)
        {
            auto* link = modulations->getChildElement (i);
            const auto destination =
                QVModulationDestDescriptor::fromString (link->getStringAttribute ("dest"));

            // A link whose destination cannot be parsed is dropped as well. Passing true deletes
            // the element along with removing it.
            if (!destination.has_value() || !destination->belongsToLayer ((int)layerIndex))
                modulations->removeChildElement (link, true);
        }
    }
}

void QVManager::pasteLayer (unsigned int layerIndex)
{
    if (layerClipboard == nullptr || layerIndex >= (unsigned int)QVState::numLayers)
        return;

    // Works on a copy, since the destinations are rewritten below; the clipboard stays as it was
    // and can be pasted again. This happens before the lock, which keeps the audio callback
    // waiting less.
    auto copy = std::make_unique<juce::XmlElement> (*layerClipboard);

    if (auto* modulations = copy->getChildByName ("Modulations"))
        for (auto* link : modulations->getChildIterator())
            if (const auto destination =
                    QVModulationDestDescriptor::fromString (link->getStringAttribute ("dest")))
                link->setAttribute ("dest", destination->withLayer ((int)layerIndex).toString());

    const juce::ScopedLock lock (processor.getCallbackLock());

    // Comes before the layer is touched, so the history is pushed while the state is still as it
    // was before the paste.
    undoHistory->push();
    listeners->call (&Listener::stateWillChange);

    auto& state = getCurrentState();
    // Clears the layer first, so that loading starts from a reset layer and not from its previous
    // contents.
    state.resetLayer ((int)layerIndex);

    auto& layer = state.getLayer ((int)layerIndex);
    layer.loadFromXml (*copy, copy->getStringAttribute ("group-name"), undoMode);
    // Set after loading, so the copied flag is the last value written before the listeners of the
    // flag are told.
    layer.setTouched (copy->getBoolAttribute ("touched", false));
    layer.notifyTouchedChanged();

    // Loaded once the layer is filled; the clipboard's links were already limited to the copied
    // layer and moved to this one.
    state.getModulationManager().loadState (copy.get(), undoMode);

    listeners->call (&Listener::stateChanged);
}

//==============================================================================
juce::Colour QVManager::getColourFor (const juce::Component* component, int colourIndex)
{
    // Climbs from the component's parent to the editor that holds it, so with several instances
    // open each component gets the colours of its own instance's library.
    for (auto* parent = component != nullptr ? component->getParentComponent() : nullptr; parent != nullptr;
         parent = parent->getParentComponent())
    {
        if (auto* editor = dynamic_cast<const juce::AudioProcessorEditor*> (parent))
            if (auto* owner = dynamic_cast<QVProcessor*> (editor->getAudioProcessor()))
                return owner->getManager().getLibraryManager().getColour (colourIndex);
    }

    // Opaque black for a null component, or one that is not inside an editor of this plugin.
    return juce::Colour (0xff000000);
}
