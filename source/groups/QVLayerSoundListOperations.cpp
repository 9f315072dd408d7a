/*
 * Keeps the set of sounds picked in one layer and edits the layer's sounds through it. Reads take
 * their value from one selected sound, while parameter writes go to the whole selection or, with
 * applyToAll on, to the whole layer. After an edit the listeners are told and the layer is marked
 * touched, except when just another sample of a sound is picked. The selection holds bare pointers
 * that do not own the sounds, so a sound must leave it before it is freed, through forgetSounds or
 * by emptying the set. Removing sounds also has to be coordinated with the audio thread, which is
 * why the removed ones are held until it may run again.
 */
#include "groups/QVLayerSoundListOperations.h"

#include <algorithm>
#include <climits>

#include "core/QVLayer.h"
#include "core/QVLayerRenderer.h"
#include "core/QVManager.h"
#include "core/QVProcessor.h"
#include "sampler/QVSoundFileHandle.h"

QVLayerSoundListOperations::QVLayerSoundListOperations (QVManager& m, QVLayer& l) : manager (m), layer (l) {}

QVLayerSoundListOperations::~QVLayerSoundListOperations() = default;

//==============================================================================
bool QVLayerSoundListOperations::addToSelection (QVSamplerSound* sound)
{
    // The null test comes first, so null never enters the set. A sound already selected gives
    // false as well, because the set refuses the duplicate.
    const auto inserted = sound != nullptr && selection.insert (sound).second;
    // Sent even when nothing was inserted, so a listener cannot take this call as proof of a
    // change.
    listeners.call (&Listener::selectionChanged);
    return inserted;
}

// Null is a valid argument and leaves the selection empty. Listeners get one call, after the new
// selection is in place, and never see the cleared state in between.
void QVLayerSoundListOperations::selectOnly (QVSamplerSound* sound)
{
    selection.clear();

    if (sound != nullptr)
        selection.insert (sound);

    listeners.call (&Listener::selectionChanged);
}

void QVLayerSoundListOperations::clearSelection()
{
    selection.clear();
    listeners.call (&Listener::selectionChanged);
}

void QVLayerSoundListOperations::selectLastSound()
{
    selection.clear();

    QVSamplerSound* last = nullptr;
    // The lambda overwrites its result on each visit, so what remains is the sound forEachSound
    // visits last. In a layer without sounds it stays null and the selection ends up empty.
    layer.forEachSound ([&last] (QVSamplerSound* sound) { last = sound; });

    if (last != nullptr)
        selection.insert (last);

    listeners.call (&Listener::selectionChanged);
}

// A played sound replaces the whole selection, but only while selectSoundFromMidi is on; otherwise
// the selection stays as it was and no listener is called.
void QVLayerSoundListOperations::selectPlayedSound (QVSamplerSound* sound)
{
    if (!selectSoundFromMidi)
        return;

    selectOnly (sound);
}

bool QVLayerSoundListOperations::isSelected (QVSamplerSound* sound) const
{
    return selection.count (sound) > 0;
}

// The set is ordered by pointer value, so "first" means the lowest address, not the sound that was
// picked first. Which sound supplies the displayed values can therefore look arbitrary in a
// multiple selection.
QVSamplerSound* QVLayerSoundListOperations::getFirstSelected() const noexcept
{
    return selection.empty() ? nullptr : *selection.begin();
}

// Walks the live set, so the function must not deselect sounds or replace the selection: erasing
// the current element would invalidate the iterator.
void QVLayerSoundListOperations::forEachSelected (const std::function<void (QVSamplerSound*)>& function) const
{
    for (auto* sound : selection)
        function (sound);
}

// Drops sounds that are going away. The pointers serve only as keys and are not dereferenced here,
// and sounds that are not selected are ignored.
void QVLayerSoundListOperations::forgetSounds (const std::vector<const QVSamplerSound*>& sounds)
{
    bool forgotten = false;

    for (const auto* sound : sounds)
        forgotten = selection.erase (const_cast<QVSamplerSound*> (sound)) > 0 || forgotten;

    // One call for the whole batch, and none if the selection did not change.
    if (forgotten)
        listeners.call (&Listener::selectionChanged);
}

//==============================================================================
template <typename Value, typename Reader>
Value QVLayerSoundListOperations::readFirst (Value fallback, Reader&& read) const
{
    // The source of all the value getters below: the reader runs on one selected sound and its
    // result is converted to the fallback's type. With nothing selected the reader is not run, so
    // it may rely on a valid sound; getRootNote, for instance, then gives 60.
    const auto* sound = getFirstSelected();
    return sound != nullptr ? (Value)read (*sound) : fallback;
}

int QVLayerSoundListOperations::getBPM() const
{
    return readFirst (120,
                      [] (const QVSamplerSound& s)
                      {
                          // The tempo belongs to a sample, not to the sound. The index is checked
                          // first because a sound may have no sample at that index; 120 is then
                          // the answer, the same as for an empty selection.
                          const auto i = s.getSelectedSample();
                          return juce::isPositiveAndBelow (i, s.getNumSamples()) ? (int)s.getSample (i).bpm
                                                                                 : 120;
                      });
}

float QVLayerSoundListOperations::getEndLoopPosition() const
{
    return readFirst (1.0f, [] (const QVSamplerSound& s) { return s.getStoredEndLoopPosition(); });
}

float QVLayerSoundListOperations::getEndSoundPosition() const
{
    // The fallbacks 0 for a start and 1 for an end together describe a whole, untrimmed sample.
    return readFirst (1.0f, [] (const QVSamplerSound& s) { return s.getEndSoundPosition(); });
}

float QVLayerSoundListOperations::getFadeIn() const
{
    return readFirst (0.0f, [] (const QVSamplerSound& s) { return s.getFadeIn(); });
}

float QVLayerSoundListOperations::getFadeOut() const
{
    return readFirst (0.0f, [] (const QVSamplerSound& s) { return s.getFadeOut(); });
}

QVFormantMode QVLayerSoundListOperations::getFormantMode() const
{
    return readFirst (QVFormantMode::off, [] (const QVSamplerSound& s) { return s.getFormantMode(); });
}

bool QVLayerSoundListOperations::getLoopActive() const
{
    return readFirst (false, [] (const QVSamplerSound& s) { return s.isLoopActive(); });
}

float QVLayerSoundListOperations::getLoopCrossfade() const
{
    return readFirst (0.0f, [] (const QVSamplerSound& s) { return s.getLoopCrossfade(); });
}

bool QVLayerSoundListOperations::getLoopPositionSync() const
{
    return readFirst (false, [] (const QVSamplerSound& s) { return s.isLoopPositionSync(); });
}

float QVLayerSoundListOperations::getPan() const
{
    return readFirst (0.0f, [] (const QVSamplerSound& s) { return s.getPan(); });
}

bool QVLayerSoundListOperations::getPingPongActive() const
{
    return readFirst (false, [] (const QVSamplerSound& s) { return s.isPingPongActive(); });
}

QVRepitchMode QVLayerSoundListOperations::getRepitchMode() const
{
    return readFirst (QVRepitchMode::resampling, [] (const QVSamplerSound& s) { return s.getRepitchMode(); });
}

bool QVLayerSoundListOperations::getReverse() const
{
    return readFirst (false, [] (const QVSamplerSound& s) { return s.isReverse(); });
}

int QVLayerSoundListOperations::getRootNote() const
{
    return readFirst (60, [] (const QVSamplerSound& s) { return s.getRootNote(); });
}

float QVLayerSoundListOperations::getSpeedFactor() const
{
    return readFirst (1.0f, [] (const QVSamplerSound& s) { return s.getSpeedFactor(); });
}

float QVLayerSoundListOperations::getStartLoopPosition() const
{
    return readFirst (0.0f, [] (const QVSamplerSound& s) { return s.getStoredStartLoopPosition(); });
}

float QVLayerSoundListOperations::getStartSoundPosition() const
{
    return readFirst (0.0f, [] (const QVSamplerSound& s) { return s.getStartSoundPosition(); });
}

bool QVLayerSoundListOperations::getTempoSync() const
{
    return readFirst (false, [] (const QVSamplerSound& s) { return s.isTempoSync(); });
}

int QVLayerSoundListOperations::getTune() const
{
    return readFirst (0, [] (const QVSamplerSound& s) { return s.getTune(); });
}

int QVLayerSoundListOperations::getVolume() const
{
    return readFirst (100, [] (const QVSamplerSound& s) { return s.getVolume(); });
}

//==============================================================================
template <typename Function>
void QVLayerSoundListOperations::forEachTarget (Function&& function)
{
    // With applyToAll on, the selection plays no part, so sounds that are not selected change too.
    if (applyToAll)
    {
        // Every sound of every round-robin layer, not only those the mapping editor shows.
        layer.forEachSound ([&function] (QVSamplerSound* sound) { function (*sound); });
        return;
    }

    // The edit runs while the set is being walked, so it must not alter the selection.
    for (auto* sound : selection)
        function (*sound);
}

// The flag is set before the notification, so whoever reacts to it already finds the layer
// touched.
void QVLayerSoundListOperations::markTouched()
{
    layer.setTouched (true);
    layer.notifyTouchedChanged();
}

// The common path of the parameter setters. The listeners are called once, after the last sound
// has its new value, however many sounds there are. An empty selection without applyToAll changes
// no sound, but the notifications still go out.
void QVLayerSoundListOperations::applyToSounds (const std::function<void (QVSamplerSound&)>& edit)
{
    forEachTarget (edit);
    listeners.call (&Listener::soundsChanged);
    markTouched();
}

// Same as applyToSounds, except that listeners hear mappingChanged, because key and velocity
// ranges alter where the sounds lie on the map.
void QVLayerSoundListOperations::applyToSoundRanges (const std::function<void (QVSamplerSound&)>& edit)
{
    forEachTarget (edit);
    listeners.call (&Listener::mappingChanged);
    markTouched();
}

void QVLayerSoundListOperations::setBPM (int bpm)
{
    // The index is asked of each sound in turn, so sounds with different samples selected each get
    // the tempo on their own one.
    applyToSounds ([bpm] (QVSamplerSound& s) { s.setSampleBPM (s.getSelectedSample(), bpm); });
}

void QVLayerSoundListOperations::setEndLoopPosition (float position)
{
    applyToSounds ([position] (QVSamplerSound& s) { s.setEndLoopPosition (position); });
}

void QVLayerSoundListOperations::setEndLoopPositionRel (float fraction)
{
    applyToSounds ([fraction] (QVSamplerSound& s) { s.setEndLoopPositionRel (fraction); });
}

void QVLayerSoundListOperations::setEndSoundPosition (float position)
{
    applyToSounds ([position] (QVSamplerSound& s) { s.setEndSoundPosition (position); });
}

void QVLayerSoundListOperations::setFadeIn (float fraction)
{
    applyToSounds ([fraction] (QVSamplerSound& s) { s.setFadeIn (fraction); });
}

void QVLayerSoundListOperations::setFadeOut (float fraction)
{
    applyToSounds ([fraction] (QVSamplerSound& s) { s.setFadeOut (fraction); });
}

void QVLayerSoundListOperations::setFormantMode (QVFormantMode mode)
{
    applyToSounds ([mode] (QVSamplerSound& s) { s.setFormantMode (mode); });
}

void QVLayerSoundListOperations::setLoopActive (bool on)
{
    applyToSounds ([on] (QVSamplerSound& s) { s.setLoopActive (on); });
}

void QVLayerSoundListOperations::setLoopCrossfade (float fraction)
{
    applyToSounds ([fraction] (QVSamplerSound& s) { s.setLoopCrossfade (fraction); });
}

void QVLayerSoundListOperations::setLoopPositionSync (bool on)
{
    applyToSounds ([on] (QVSamplerSound& s) { s.setLoopPositionSync (on); });
}

void QVLayerSoundListOperations::setPan (float position)
{
    applyToSounds ([position] (QVSamplerSound& s) { s.setPan (position); });
}

void QVLayerSoundListOperations::setPingPongActive (bool on)
{
    applyToSounds ([on] (QVSamplerSound& s) { s.setPingPongActive (on); });
}

void QVLayerSoundListOperations::setRepitchMode (QVRepitchMode mode)
{
    applyToSounds ([mode] (QVSamplerSound& s) { s.setRepitchMode (mode); });
}

void QVLayerSoundListOperations::setReverse (bool on)
{
    applyToSounds ([on] (QVSamplerSound& s) { s.setReverse (on); });
}

void QVLayerSoundListOperations::setRootNote (int note)
{
    applyToSounds ([note] (QVSamplerSound& s) { s.setRootNote (note); });
}

void QVLayerSoundListOperations::setSpeedFactor (float factor)
{
    applyToSounds ([factor] (QVSamplerSound& s) { s.setSpeedFactor (factor); });
}

void QVLayerSoundListOperations::setStartLoopPosition (float position)
{
    applyToSounds ([position] (QVSamplerSound& s) { s.setStartLoopPosition (position); });
}

void QVLayerSoundListOperations::setStartLoopPositionRel (float fraction)
{
    applyToSounds ([fraction] (QVSamplerSound& s) { s.setStartLoopPositionRel (fraction); });
}

void QVLayerSoundListOperations::setStartSoundPosition (float position)
{
    applyToSounds ([position] (QVSamplerSound& s) { s.setStartSoundPosition (position); });
}

void QVLayerSoundListOperations::setTempoSync (bool on)
{
    applyToSounds ([on] (QVSamplerSound& s) { s.setTempoSync (on); });
}

void QVLayerSoundListOperations::setTune (int semitones)
{
    applyToSounds ([semitones] (QVSamplerSound& s) { s.setTune (semitones); });
}

void QVLayerSoundListOperations::setVolume (int percent)
{
    applyToSounds ([percent] (QVSamplerSound& s) { s.setVolume (percent); });
}

// Zoom goes the same way as the sound parameters, so it is set on all targets and also marks the
// layer touched.
void QVLayerSoundListOperations::setZoomLeft (float position)
{
    applyToSounds ([position] (QVSamplerSound& s) { s.setZoomLeft (position); });
}

void QVLayerSoundListOperations::setZoomRight (float position)
{
    applyToSounds ([position] (QVSamplerSound& s) { s.setZoomRight (position); });
}

// This setter and the next three change a range and so use applyToSoundRanges; the root note goes
// through applyToSounds instead.
void QVLayerSoundListOperations::setMappedVelocityMax (int velocity)
{
    applyToSoundRanges ([velocity] (QVSamplerSound& s) { s.setMappedVelocityMax (velocity); });
}

void QVLayerSoundListOperations::setMappedVelocityMin (int velocity)
{
    applyToSoundRanges ([velocity] (QVSamplerSound& s) { s.setMappedVelocityMin (velocity); });
}

void QVLayerSoundListOperations::setSoundRangeMax (int key)
{
    applyToSoundRanges ([key] (QVSamplerSound& s) { s.setSoundRangeMax (key); });
}

void QVLayerSoundListOperations::setSoundRangeMin (int key)
{
    applyToSoundRanges ([key] (QVSamplerSound& s) { s.setSoundRangeMin (key); });
}

//==============================================================================
void QVLayerSoundListOperations::addSample (kiln::File location)
{
    // Adding, removing and choosing a sample concern a single sound: applyToAll and the rest of
    // the selection are ignored, and without a selection nothing happens and nobody is notified.
    auto* sound = getFirstSelected();

    if (sound == nullptr)
        return;

    // The layer makes the file handle, and the sound receives it together with the location it was
    // made from.
    sound->addSample (location, layer.createSoundHandle (location));
    listeners.call (&Listener::soundsChanged);
    markTouched();
}

void QVLayerSoundListOperations::removeSample (int sampleIndex)
{
    auto* sound = getFirstSelected();

    if (sound == nullptr)
        return;

    sound->removeSample (sampleIndex);
    listeners.call (&Listener::soundsChanged);
    markTouched();
}

void QVLayerSoundListOperations::setSelectedSample (int sampleIndex)
{
    auto* sound = getFirstSelected();

    if (sound == nullptr)
        return;

    // The editors show the selected sample's waveform and tempo.
    sound->setSelectedSample (sampleIndex);
    // No markTouched here: looking at another sample of the sound does not count as an edit of the
    // layer.
    listeners.call (&Listener::soundsChanged);
}

//==============================================================================
void QVLayerSoundListOperations::moveSelection (int keyDelta, int velocityDelta)
{
    if (selection.empty())
        return;

    // Starting from the opposite extremes lets the first sound set all four bounds; the empty case
    // has already returned.
    int lowestKey = INT_MAX, highestKey = INT_MIN, lowestVelocity = INT_MAX, highestVelocity = INT_MIN;
    bool canMoveDown = true, canMoveUp = true;

    for (const auto* sound : selection)
    {
        lowestKey = std::min (lowestKey, (int)sound->getSoundRange().first);
        highestKey = std::max (highestKey, (int)sound->getSoundRange().second);
        lowestVelocity = std::min (lowestVelocity, (int)sound->getMappedVelocityMin());
        highestVelocity = std::max (highestVelocity, (int)sound->getMappedVelocityMax());
        // A single sound that would leave 0..127 clears the flag for the whole selection, which
        // keeps the distances between the sounds intact.
        canMoveDown = canMoveDown && sound->getSoundRange().first - keyDelta >= 0;
        canMoveUp = canMoveUp && sound->getSoundRange().second - keyDelta <= 127;
    }

    // A selection wider than the view on both sides widens the view first.
    if (lowestKey < layer.getMappingRangeLow() && highestKey > layer.getMappingRangeHigh())
    {
        // A view of 48..72 with a block of 40..80 becomes 40..80. This comes before the width is
        // read further down, so the later scrolling works with the widened view.
        layer.setMappingRangeLow (lowestKey);
        layer.setMappingRangeHigh (highestKey);
    }

    // The velocity band keeps its width and stops at either end.
    const auto span = highestVelocity - lowestVelocity;
    // Example: a band of 100..120 with a velocityDelta of -20 first gives 120..127. That is 7 wide
    // instead of 20, so the low end is reset to 127 - 20 = 107, and every sound rises by 7.
    auto newLow = std::max (lowestVelocity - velocityDelta, 0);
    auto newHigh = std::min (highestVelocity - velocityDelta, 127);

    if (newHigh - newLow != span)
    {
        if (newLow == 0)
            newHigh = span;
        else if (newHigh == 127)
            newLow = 127 - span;
    }

    // Only the flag for the direction of travel counts, so a block resting on key 0 can still move
    // up. A keyDelta of 0 leaves the keys alone and moves only velocities.
    const auto movesKeys = (canMoveDown && keyDelta > 0) || (canMoveUp && keyDelta < 0);
    int newLowestKey = INT_MAX, newHighestKey = INT_MIN;

    for (auto* sound : selection)
    {
        const auto newMin = sound->getSoundRange().first - keyDelta;
        const auto newMax = std::max (sound->getSoundRange().second - keyDelta, newMin);

        if (movesKeys && newMin >= 0 && newMax <= 127)
        {
            sound->setSoundRange ({ newMin, newMax });
            // The root note travels with the range, so each key keeps its interval to the root:
            // keys 58..62 with root 60 and a keyDelta of 2 become 56..60 with root 58.
            sound->setRootNote (sound->getRootNote() - keyDelta);
        }

        // Both ends get the shift of the band as a whole, not the raw delta, so the sounds keep
        // their velocity widths and their spacing when the band is stopped at an end.
        const auto velocityMax =
            juce::jlimit (0, 127, sound->getMappedVelocityMax() + (newHigh - highestVelocity));
        const auto velocityMin =
            juce::jlimit (0, 127, sound->getMappedVelocityMin() + (newLow - lowestVelocity));
        sound->setMappedVelocityRange ({ velocityMin, std::max (velocityMax, velocityMin) });

        // Read back from the sound after the move, so a block whose keys could not move reports
        // its old bounds.
        newLowestKey = std::min (newLowestKey, (int)sound->getSoundRange().first);
        newHighestKey = std::max (newHighestKey, (int)sound->getSoundRange().second);
    }

    // The view follows the block, keeping its width.
    const auto mappingLow = layer.getMappingRangeLow();
    const auto mappingHigh = layer.getMappingRangeHigh();
    // Example: a view of 36..84 is 48 wide; if the lowest key is now 30, the view becomes 30..78.
    // The low side is tested first and wins if the block sticks out on both sides.
    const auto width = mappingHigh - mappingLow;

    if (newLowestKey < mappingLow && canMoveDown)
    {
        layer.setMappingRangeLow (newLowestKey);
        layer.setMappingRangeHigh (newLowestKey + width);
    }
    else if (newHighestKey > mappingHigh && canMoveUp)
    {
        layer.setMappingRangeLow (newHighestKey - width);
        layer.setMappingRangeHigh (newHighestKey);
    }

    listeners.call (&Listener::mappingChanged);
    markTouched();
}

// Removes the selected sounds from the layer, in whichever round-robin layer they are.
void QVLayerSoundListOperations::pruneSelection()
{
    if (layer.getNumSounds() == 0 || selection.empty())
        return;

    std::set<QVSamplerSound*> doomed;
    // Empties the selection before any sound is removed, so it never holds a pointer to a freed
    // one, while the predicate below still has the full set to test against.
    doomed.swap (selection);

    // Freed when this returns, after the audio thread was let in again.
    const auto removed = layer.removeSounds ([&doomed] (const QVSamplerSound& s)
                                             { return doomed.count (const_cast<QVSamplerSound*> (&s)) > 0; });

    // Goes to the layer's own listeners, since the list of sounds itself has changed and not just
    // values within it.
    layer.getListeners().call (&QVLayer::Listener::layerSoundsChanged);
    markTouched();
}

// Leaves the one selected sound as the only one in the current round-robin layer and spreads it
// over all keys. Other round-robin layers keep their sounds, and the kept sound's root note and
// velocity range are not changed here.
void QVLayerSoundListOperations::mapSelectedSoundAcrossKeyboard()
{
    if (selection.size() != 1)
        return;

    auto* kept = *selection.begin();
    const auto roundRobinLayer = layer.getCurrentRoundRobinLayer();
    // Declared outside the locked block so that the removed sounds outlive it and are not freed
    // while the audio thread is waiting.
    QVLayer::RemovedSounds removed;

    {
        const juce::ScopedLock audioLock (manager.getProcessor().getCallbackLock());
        // Notes are stopped under the same lock and before the removal, so no voice goes on
        // playing a sound that has been taken out.
        layer.getRenderer().allNotesOff();

        removed = layer.removeSounds ([kept, roundRobinLayer] (const QVSamplerSound& s)
                                      { return &s != kept && s.getRoundRobinLayer() == roundRobinLayer; });
        // Done under the same lock as the removal, so the audio callback never meets the layer
        // with the others gone and the kept sound still on its old keys.
        kept->setSoundRange ({ 0, 127 });
    }

    // Called once the lock is released, so the cost of freeing the sounds does not hold up audio.
    removed.destroy();
    layer.getListeners().call (&QVLayer::Listener::layerSoundsChanged);
    markTouched();
}

// Rebuilds a snapshot of the key ranges. The index is the sound's position in forEachSound order,
// so it matches the layer only until sounds are added or removed; ranges changed later show up
// after the next call.
void QVLayerSoundListOperations::updateKeyRangeList()
{
    keyRangeList.clear();

    int index = 0;
    layer.forEachSound (
        [this, &index] (const QVSamplerSound* sound) {
            keyRangeList.push_back ({ index++, sound->getSoundRange().first, sound->getSoundRange().second });
        });
}
