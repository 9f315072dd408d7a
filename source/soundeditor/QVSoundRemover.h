#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

class QVLayer;
class QVLayerSoundListOperations;
class QVSamplerSound;

// The question before the selected sounds of a layer are deleted, and the deletion when the answer is
// Yes. The answer comes later, when much may have changed: a note played with SELECT SOUND FROM MIDI on
// changes the selection, a preset load replaces the layer, a group load or another deletion frees
// sounds. So the answer deletes only the sounds the question named, only those the layer still holds,
// and only while the owner still edits that layer.
//
// The owner (a component of the editor, bound to one layer at a time) tells it which layer it edits and
// passes on that layer's layerSoundsChanged. Message thread.
class QVSoundRemover
{
public:
    explicit QVSoundRemover (juce::Component& owner);
    ~QVSoundRemover();

    // The layer the owner edits now, or null. Any change forgets the open question.
    void setLayer (QVLayer* layer);

    // Sounds may have been freed: the question stops naming those the layer no longer holds, so that a
    // new sound made at a freed sound's address is never taken for it.
    void layerSoundsChanged();

    // Pop-up 26 with the file names of the selected sounds. Yes records an undo step, then deletes the
    // named sounds that remain. Asks even with nothing selected.
    void askToRemoveSelectedSounds();

    // The question's list: the file name of each selected sound's shown sample, each followed by "\n",
    // in selection order.
    static juce::String describeSelectedSounds (const QVLayerSoundListOperations& operations);

    bool isQuestionOpen() const noexcept { return openQuestion != 0; }

private:
    void answered (std::uint64_t question, int result);

    juce::Component& owner;
    QVLayer* layer = nullptr;
    std::vector<QVSamplerSound*> named;
    std::uint64_t openQuestion = 0;
    std::uint64_t nextQuestion = 1;

    // The pop-up's callback holds this weakly: an answer after the remover has gone does nothing.
    std::shared_ptr<QVSoundRemover*> self;

    JUCE_DECLARE_NON_COPYABLE (QVSoundRemover)
};
