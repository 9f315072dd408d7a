/*
 * Asks before deleting a layer's selected sounds and carries out the answer when it arrives.
 * Asking stores the sounds and a fresh question number; the pop-up hands that number back, and
 * only the number still open is acted on. Changing the layer or asking again therefore makes an
 * earlier answer void.
 */
#include "soundeditor/QVSoundRemover.h"

#include <algorithm>

#include "core/QVLayer.h"
#include "core/QVManager.h"
#include "core/QVPopupController.h"
#include "core/QVUndoHistory.h"
#include "groups/QVLayerSoundListOperations.h"
#include "sampler/QVSamplerSound.h"
#include "soundeditor/QVSoundMappedComponent.h"

QVSoundRemover::QVSoundRemover (juce::Component& o)
    : owner (o), self (std::make_shared<QVSoundRemover*> (this))
{
}

QVSoundRemover::~QVSoundRemover() = default;

void QVSoundRemover::setLayer (QVLayer* newLayer)
{
    if (newLayer == layer)
        return;

    layer = newLayer;
    named.clear();
    openQuestion = 0;
}

void QVSoundRemover::layerSoundsChanged()
{
    if (layer == nullptr)
        return;

    // Only the list shrinks; the question stays open even when no named sound is left.
    named.erase (std::remove_if (named.begin(), named.end(),
                                 [this] (const QVSamplerSound* sound)
                                 { return !layer->containsSound (sound); }),
                 named.end());
}

juce::String QVSoundRemover::describeSelectedSounds (const QVLayerSoundListOperations& operations)
{
    juce::String text;
    operations.forEachSelected ([&text] (QVSamplerSound* sound)
                                { text << QVSoundMappedComponent::getSampleName (*sound) << "\n"; });
    return text;
}

void QVSoundRemover::askToRemoveSelectedSounds()
{
    if (layer == nullptr)
        return;

    auto& operations = layer->getSoundListOperations();
    named.clear();
    operations.forEachSelected ([this] (QVSamplerSound* sound) { named.push_back (sound); });

    // Numbers start at 1, so 0 can stand for no open question.
    const auto question = nextQuestion++;
    openQuestion = question;

    layer->getManager().getPopupController().addPopupMessage (
        QVPopupType::deleteSounds, describeSelectedSounds (operations),
        [weak = std::weak_ptr<QVSoundRemover*> (self), question] (int result)
        {
            if (const auto remover = weak.lock())
                (*remover)->answered (question, result);
        },
        nullptr);
}

void QVSoundRemover::answered (std::uint64_t question, int result)
{
    if (question != openQuestion)
        return;

    // Closed before anything else happens, so a second answer to the same question is ignored. The
    // names move to a local list, out of reach of a layerSoundsChanged() that arrives during the
    // deletion.
    openQuestion = 0;
    const auto doomed = std::move (named);
    named.clear();

    if (result != QVPopupController::resultYes || layer == nullptr)
        return;

    QVUndoHistory::forComponent (&owner).push();

    // The named sounds alone: whatever else the selection holds by now stays.
    auto& operations = layer->getSoundListOperations();
    std::vector<QVSamplerSound*> kept;
    operations.forEachSelected (
        [&doomed, &kept] (QVSamplerSound* sound)
        {
            if (std::find (doomed.begin(), doomed.end(), sound) == doomed.end())
                kept.push_back (sound);
        });

    // The selection is borrowed to say what goes. If A and B were named and B and C are selected
    // now, C is set aside, A and B are selected and removed, and then C is selected again.
    operations.clearSelection();

    for (auto* sound : doomed)
        if (layer->containsSound (sound))
            operations.addToSelection (sound);

    operations.pruneSelection();

    for (auto* sound : kept)
        operations.addToSelection (sound);
}
