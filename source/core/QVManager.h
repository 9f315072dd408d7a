#pragma once

#include <array>
#include <memory>
#include <optional>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "core/QVDocumentMode.h"
#include "kiln/ListenerList.h"

class QVArpsManager;
class QVEditorState;
class QVGroupManager;
class QVLibraryManager;
class QVMidiManager;
class QVModel;
class QVPlayhead;
class QVPopupController;
class QVPreloadCache;
class QVProcessor;
class QVReadCache;
class QVSoundFilePool;
class QVState;
class QVUndoHistory;

namespace juce
{
class Colour;
class Component;
} // namespace juce

namespace kiln
{
class ThreadPool;
}

// The hub of one instrument instance: it builds, owns and destroys every manager, cache and engine,
// feeds each audio block to the model, installs new states with a fade, plays preset previews and keeps
// the one-layer clipboard. Everything of the instance is reached through it.
class QVManager
{
public:
    // State replacements, on the message thread.
    class Listener
    {
    public:
        virtual ~Listener() = default;

        // Just before a new state (or a pasted or cleared layer) replaces what the panels show.
        virtual void stateWillChange() {}
        // Just after.
        virtual void stateChanged() {}
        // Sent by the settings panel after the MPE switch changed; never by the manager itself.
        virtual void mpeModeChanged() {}
    };

    // The views of the four layer buses for one block: empty for a bus the host left out or disabled,
    // otherwise a buffer that refers to that bus's channels of the host's buffer.
    using LayerBusViews = std::array<std::optional<juce::AudioBuffer<float>>, 4>;

    // Document modes of saveState and loadState.
    static constexpr QVDocumentMode hostStateMode = QVDocumentMode::hostState;
    static constexpr QVDocumentMode presetMode = QVDocumentMode::preset;
    static constexpr QVDocumentMode undoMode = QVDocumentMode::undo;

    // The format version written into every document, and the product version beside it.
    static constexpr int formatVersion = 1;
    static constexpr const char* productVersion = "1.3.6";

    static const juce::String stateRootTag;  // "Corvantis.Tessellon_State"
    static const juce::String presetRootTag; // "Corvantis.Tessellon_Preset"

    QVManager (QVProcessor& processor, QVPlayhead* playhead);
    ~QVManager();

    //==============================================================================
    void prepareToPlay (double sampleRate, int maximumBlockSize);

    // Audio thread. The main buffer carries the main output bus alone (one or two channels).
    void processBlock (juce::AudioBuffer<float>& mainBuffer, juce::MidiBuffer& midi,
                       LayerBusViews& layerViews);

    //==============================================================================
    // The state document. A null element does nothing.
    void saveState (juce::XmlElement* element, QVDocumentMode mode);

    // Message thread. A document of a newer format version raises its pop-up message and changes
    // nothing; returns whether a new state was installed.
    bool loadState (const juce::XmlElement* element, QVDocumentMode mode);

    // Message thread. Resets the instrument to a fresh state with no preset, group or history.
    void initState();

    // Message thread. Plays a preset document as a preview; a solo layer 0..3 plays that layer alone.
    void previewPreset (const juce::XmlElement* element, unsigned int soloLayer);
    void stopPreview();

    // Message thread. Layer copy and paste through the one-layer clipboard, with the layer's
    // modulation links moved along. Indexes above 3 do nothing.
    void copyLayer (unsigned int layer);
    void pasteLayer (unsigned int layer);

    // The colour of a QVColourDestinations index for a component inside an editor; opaque black for one
    // outside any editor.
    static juce::Colour getColourFor (const juce::Component* component, int colourIndex);

    //==============================================================================
    // Parts of the instance.
    QVProcessor& getProcessor() const noexcept { return processor; }
    QVPlayhead& getPlayhead() const noexcept { return *playhead; }
    QVUndoHistory& getUndoHistory() const noexcept { return *undoHistory; }
    juce::AudioFormatManager& getFormatManager() const noexcept { return *formatManager; }
    QVMidiManager& getMidiManager() const noexcept { return *midiManager; }
    QVLibraryManager& getLibraryManager() const noexcept { return *libraryManager; }
    QVGroupManager& getGroupManager() const noexcept { return *groupManager; }
    QVArpsManager& getArpsManager() const noexcept { return *arpsManager; }
    QVPopupController& getPopupController() const noexcept { return *popupController; }
    kiln::ThreadPool& getThreadPool() const noexcept { return *threadPool; }
    QVPreloadCache& getPreloadCache() const noexcept { return *preloadCache; }
    QVReadCache& getReadCache() const noexcept { return *readCache; }
    QVSoundFilePool& getSoundFilePool() const noexcept { return *soundFilePool; }
    QVModel& getModel() const noexcept { return *model; }
    QVEditorState& getEditorState() const noexcept { return *editorState; }

    // The state the model plays (not the preview, not a fading one). Message thread.
    QVState& getCurrentState() const noexcept;

    // The last layer copied, or null.
    const juce::XmlElement* getLayerClipboard() const noexcept { return layerClipboard.get(); }

    // Message thread.
    void addListener (Listener* listener) { listeners->add (listener); }
    void removeListener (Listener* listener) { listeners->remove (listener); }
    kiln::ListenerList<Listener>& getListeners() noexcept { return *listeners; }

private:
    static bool isNewerVersion (const juce::XmlElement& element);
    void showNewerVersionMessage();

    // Builds a live state, lets the filler fill it, runs the finisher once the filling succeeded and
    // swaps the state in between the listener calls. A filler that throws leaves everything as it was.
    template <typename Filler>
    bool installNewState (Filler&& fill);

    template <typename Filler, typename Finisher>
    bool installNewState (Filler&& fill, Finisher&& finishBeforeSwap);

    // The host state's own values beside the sound: loaded preset, editor, pitch-bend ranges, MIDI.
    void applyHostStateValues (const juce::XmlElement& element);

    QVProcessor& processor;
    QVPlayhead* const playhead;

    std::unique_ptr<QVUndoHistory> undoHistory;
    std::unique_ptr<juce::AudioFormatManager> formatManager;
    std::unique_ptr<QVMidiManager> midiManager;
    std::unique_ptr<QVLibraryManager> libraryManager;
    struct GroupsSampleLibrary;
    std::unique_ptr<GroupsSampleLibrary> groupsSampleLibrary;
    std::unique_ptr<QVGroupManager> groupManager;
    struct ArpsManagerOwner;
    std::unique_ptr<ArpsManagerOwner> arpsManagerOwner;
    std::unique_ptr<QVArpsManager> arpsManager;
    std::unique_ptr<QVPopupController> popupController;
    std::shared_ptr<kiln::ThreadPool> threadPool;
    std::unique_ptr<QVPreloadCache> preloadCache;
    std::unique_ptr<QVReadCache> readCache;
    std::unique_ptr<QVSoundFilePool> soundFilePool;
    std::unique_ptr<QVModel> model;
    std::unique_ptr<juce::XmlElement> layerClipboard;
    std::unique_ptr<QVEditorState> editorState;
    std::unique_ptr<kiln::ListenerList<Listener>> listeners;

    JUCE_DECLARE_NON_COPYABLE (QVManager)
};
