/*
 * Shows the notes sounding in a keyboard state as discs and rings over sparsely drawn keys. Note
 * callbacks, possibly on the audio thread, change only NoteList's live list and its dirty flag
 * under a mutex. On the next tick, timerCallback() takes a snapshot of that list and rebuilds the
 * overlay from it. Construction and destruction are bracketed by the audio guard, so
 * finishConstruction() has to stay last in the constructor and leave() first in the destructor.
 */
#include "controls/QVKeyboard.h"

#include <algorithm>

#include "kiln/Percent.h"
#include "resources/QVFonts.h"

using kiln::percentOf;

QVKeyboard::NoteList::NoteList (juce::MidiKeyboardState& s) : state (s)
{
    // The list registers itself for its whole life, so the keyboard state has to outlive it.
    state.addListener (this);
}

QVKeyboard::NoteList::~NoteList()
{
    state.removeListener (this);
}

void QVKeyboard::NoteList::handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    const std::lock_guard<std::mutex> lock (mutex);
    const auto same = std::find_if (live.begin(), live.end(),
                                    [&] (const Note& n) { return n.channel == channel && n.note == note; });

    // A repeated note only updates its velocity. With 32 entries held, a further note is left out,
    // and its note-off later finds nothing to erase.
    if (same != live.end())
        *same = { channel, note, velocity };
    else if (live.size() < live.capacity())
        live.push_back ({ channel, note, velocity });

    dirty = true;
}

void QVKeyboard::NoteList::handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float)
{
    const std::lock_guard<std::mutex> lock (mutex);
    live.erase (std::remove_if (live.begin(), live.end(),
                                [&] (const Note& n) { return n.channel == channel && n.note == note; }),
                live.end());
    dirty = true;
}

bool QVKeyboard::NoteList::takeChanges()
{
    const std::lock_guard<std::mutex> lock (mutex);

    if (!dirty)
        return false;

    dirty = false;
    // Flag and copy change under one lock, so no event falls between them. getSnapshot() is read
    // without the lock, so its reader has to be on the thread that calls this method.
    snapshot = live;
    return true;
}

//==============================================================================
QVKeyboard::NoteComponent::NoteComponent (QVKeyboard& k, int n, float v)
    : keyboard (k), note (n), baseRadius (k.getKeyWidth() / 1.5f), velocity (v)
{
    setInterceptsMouseClicks (false, false);
}

void QVKeyboard::NoteComponent::paint (juce::Graphics& g)
{
    const auto centre = getLocalBounds().toFloat().getCentre();
    // With a base radius of 10 the ring is 30 across; the disc is 10 at velocity 0, 30 at 0.5 and
    // 50 at 1.
    const auto disc = getDiscDiameter();
    const auto ring = getRingDiameter();

    g.setColour (juce::Colours::white.withAlpha (0.5f));
    g.fillEllipse (juce::Rectangle<float> (disc, disc).withCentre (centre));
    g.drawEllipse (juce::Rectangle<float> (ring, ring).withCentre (centre), 1.0f);
}

//==============================================================================
QVKeyboard::QVKeyboard (juce::MidiKeyboardState& keyboardState, const juce::CriticalSection* audioLock)
    : QVKeyboardAudioGuard (audioLock), juce::MidiKeyboardComponent (keyboardState, horizontalKeyboard),
      state (keyboardState), noteList (keyboardState)
{
    setScrollButtonsVisible (false);

    for (const auto id : { whiteNoteColourId, blackNoteColourId, keySeparatorLineColourId, textLabelColourId,
                           shadowColourId })
        setColour (id, juce::Colours::transparentBlack);

    // Until this call the audio lock is held, if there is one, and an audio thread that needs it
    // waits.
    finishConstruction();
}

QVKeyboard::~QVKeyboard()
{
    leave (*this, state);
}

juce::String QVKeyboard::getOctaveLabel (int note)
{
    if (note % 12 != 0)
        return {};

    return "C" + juce::String (note / 12 - 2);
}

void QVKeyboard::drawWhiteKeyLook (int note, juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto label = getOctaveLabel (note);

    if (label.isEmpty())
        return;

    const auto w = area.getWidth();
    const auto h = area.getHeight();
    g.setColour (juce::Colour (159, 161, 183));
    g.setFont (QVFonts::getMediumFont (percentOf (w, 73.0f), 0.1f));
    // The box starts at the key's left edge and is wider than the key, leaving the label room
    // beyond it. Its y is counted from zero, not from the area's top, so the area is expected to
    // start at y 0.
    g.drawText (label,
                juce::Rectangle<float> (area.getX(), percentOf (h, 26.7f),
                                        juce::jmax (0.0f, percentOf (w, 144.4f)), h),
                juce::Justification::centred, false);
}

void QVKeyboard::drawBlackKeyLook (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto h = area.getHeight();
    g.setColour (juce::Colours::white);
    g.fillRect (juce::Rectangle<float> (area.getX(), percentOf (h, 13.71f), 1.0f,
                                        juce::jmax (0.0f, percentOf (h, 43.1f))));
}

// The pressed and hover states are ignored here; sounding notes are shown by the overlay instead.
void QVKeyboard::drawWhiteNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool, bool,
                                juce::Colour, juce::Colour)
{
    drawWhiteKeyLook (note, g, area);
}

void QVKeyboard::drawBlackNote (int, juce::Graphics& g, juce::Rectangle<float> area, bool, bool, juce::Colour)
{
    drawBlackKeyLook (g, area);
}

void QVKeyboard::timerCallback()
{
    juce::MidiKeyboardComponent::timerCallback();

    // Ticks run only while the keyboard shows; changes made while it is hidden stay flagged until
    // the first tick afterwards.
    if (noteList.takeChanges())
        rebuildOverlay();
}

void QVKeyboard::rebuildOverlay()
{
    // Destroying a component also removes it from its parent, so the old notes leave the keyboard
    // here.
    overlay.clear();

    const auto keysShown = (float)(getRangeEnd() - getRangeStart() + 1);
    // Half the average width per note in the range: 1280 pixels over 128 notes gives 5.
    const auto shift = getTotalKeyboardWidth() / keysShown / 2.0f;
    const auto centreY = (float)getHeight() / 2.0f;

    for (const auto& entry : noteList.getSnapshot())
    {
        auto& component =
            *overlay.emplace_back (std::make_unique<NoteComponent> (*this, entry.note, entry.velocity));
        addAndMakeVisible (component);

        const auto r0 = getKeyWidth() / 1.5f;
        // Half the side of the bounds, from the larger of ring and disc. It has to agree with
        // NoteComponent's diameters or the drawing is cut off: radius 10 and velocity 0.8 give 21,
        // for a disc 42 across.
        const auto a =
            juce::jmax (r0 * NoteComponent::ringVelocity * 2.0f + 5.0f, r0 * entry.velocity * 2.0f + 5.0f);
        const juce::Point<float> centre (getRectangleForKey (entry.note).getCentreX() + shift, centreY);
        component.setBounds (
            juce::Rectangle<float> (2.0f * a, 2.0f * a).withCentre (centre).getSmallestIntegerContainer());
    }
}
