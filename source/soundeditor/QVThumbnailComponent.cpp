/*
 * Draws the waveform of the selected sound, with its play range, fades, loop and voice read heads,
 * and lets the mouse drag the range and loop ends. A timer gathers the read heads and repaints the
 * band while they move or while a summary loads. Painting computes the layout from the sound's
 * zoom window and leaves behind the zones and scale that the mouse methods use, so a press works
 * only on what was last painted. Edits go through the bound layer's sound-list operations, after
 * an undo step recorded at the press. Without a bound layer only the background is painted.
 */
#include "controls/QVCursors.h"
#include "soundeditor/QVThumbnailComponent.h"

#include <cmath>

#include <juce_audio_utils/juce_audio_utils.h>

#include "core/QVLayer.h"
#include "core/QVManager.h"
#include "core/QVUndoHistory.h"
#include "groups/QVLayerSoundListOperations.h"
#include "kiln/Percent.h"
#include "resources/QVFonts.h"
#include "sampler/QVSamplerSound.h"

using kiln::percentOf;
using kiln::truncatedPercentOf;

namespace
{
constexpr size_t reservedNotes = 32;
constexpr int timerHz = 33; // every 30 ms
// Also limits the full waveform width to 100 times the band, because the band width is divided by
// the window.
constexpr float smallestWindow = 0.01f;

int nearest (float v)
{
    return juce::roundToInt (v);
}

juce::Path triangle (float x1, float y1, float x2, float y2, float x3, float y3)
{
    juce::Path path;
    path.addTriangle (x1, y1, x2, y2, x3, y3);
    return path;
}
} // namespace

// Lays out the whole waveform in pixels, including the parts scrolled out of view: x0 and wF
// describe the full sound, gx and bandWidth the visible band. A position f in 0..1 is then drawn
// at x0 + f * wF for any zoom.
QVThumbnailComponent::Geometry QVThumbnailComponent::Geometry::compute (int W, int H, float zoomLeft,
                                                                        float zoomRight)
{
    Geometry geometry;
    geometry.gx = truncatedPercentOf ((float)W, 3.52f);
    geometry.y0 = truncatedPercentOf ((float)H, 18.0f);
    geometry.bandWidth = juce::jmax (0, W - 2 * geometry.gx);
    geometry.hF = juce::jmax (0, H - 2 * geometry.y0);

    // Stored windows are whatever the sounds were given; one that cannot be shown shows everything.
    auto left = juce::jlimit (0.0f, 1.0f, zoomLeft);
    auto right = juce::jlimit (0.0f, 1.0f, zoomRight);

    // Written as a negated comparison so that a NaN window fails it too, along with reversed and
    // too narrow ones. It also keeps the division below away from zero.
    if (!(right - left >= smallestWindow))
    {
        left = 0.0f;
        right = 1.0f;
    }

    geometry.zoomLeft = left;
    geometry.zoomRight = right;

    // The window fills the band exactly, so the waveform shows what the zoom bar shows.
    geometry.wF = juce::roundToInt ((float)geometry.bandWidth / (right - left));
    // With gx 35, a band of 930 and a window of 0.25 to 0.75, wF is 1860 and x0 is 35 - 465 =
    // -430. Position 0.25 then falls on pixel 35 and 0.75 on 965, the two edges of the band.
    geometry.x0 = geometry.gx - juce::roundToInt ((float)geometry.wF * left);
    geometry.area = { geometry.x0, truncatedPercentOf ((float)H, 15.11f), geometry.wF,
                      juce::jmax (0, truncatedPercentOf ((float)H, 75.0f)) };
    return geometry;
}

//==============================================================================
QVThumbnailComponent::QVThumbnailComponent (QVManager& m)
    : manager (m), timer (*this, timerHz, [this] { tick(); })
{
    // An opaque component must cover its whole area, which is why paint fills the background
    // before any early return.
    setOpaque (true);
    activeNotes.reserve (reservedNotes);
    markers.reserve (reservedNotes);
}

QVThumbnailComponent::~QVThumbnailComponent() = default;

// Clearing handlesSound makes each zone test fail until the next paint, and clearing dragZone ends
// a drag begun on the former layer. Nothing is repainted here.
void QVThumbnailComponent::bind (QVLayer& newLayer)
{
    layer = &newLayer;
    handlesSound = nullptr;
    dragZone = noZone;
}

// markersShown is left as it is, so if read heads were on screen the next tick still repaints once
// to erase them.
void QVThumbnailComponent::unbind()
{
    layer = nullptr;
    handlesSound = nullptr;
    dragZone = noZone;
    markers.clear();
}

// The flag outlives this repaint: tick keeps repainting for it while the summary loads and clears
// it afterwards.
void QVThumbnailComponent::refresh()
{
    refreshPending = true;
    repaint();
}

// Covers the full zoomed waveform, so it may reach far outside the component and callers clip it.
// The top is raised by 6% of the height to take in the flags: at height 200 the area starts at 30
// and the band at 18, above the flags at about 20.7.
juce::Rectangle<int> QVThumbnailComponent::getWaveformBand() const
{
    auto zoomLeft = 0.0f, zoomRight = 1.0f;

    if (auto* sound = getSingleSelected())
    {
        zoomLeft = sound->getZoomLeft();
        zoomRight = sound->getZoomRight();
    }

    const auto H = (float)getHeight();
    const auto band = Geometry::compute (getWidth(), getHeight(), zoomLeft, zoomRight).area;
    const auto above = truncatedPercentOf (H, 6.0f);
    return { band.getX(), band.getY() - above, band.getWidth(), juce::jmax (0, band.getHeight() + above) };
}

// While read heads are shown the timer repaints this band at its next tick anyway, so a second
// request would be wasted.
void QVThumbnailComponent::repaintWaveformBand()
{
    if (!markersShown)
        repaint (getWaveformBand().getIntersection (getLocalBounds()));
}

// Null unless exactly one sound is selected, which is what turns off the handles, dragging and
// double-clicks for a multiple selection.
QVSamplerSound* QVThumbnailComponent::getSingleSelected() const
{
    if (layer == nullptr)
        return nullptr;

    const auto& operations = layer->getSoundListOperations();
    return operations.getNumSelected() == 1 ? operations.getFirstSelected() : nullptr;
}

bool QVThumbnailComponent::isSummaryLoading() const
{
    const auto* sound = getSingleSelected();
    const auto* thumbnail = sound != nullptr ? sound->getThumbnail() : nullptr;
    return thumbnail != nullptr && thumbnail->getNumChannels() > 0 && !thumbnail->isFullyLoaded();
}

//==============================================================================
void QVThumbnailComponent::tick()
{
    // Read heads come first: while there are some, each tick repaints and returns, so a pending
    // refresh waits until they have been erased.
    markers.clear();

    if (auto* sound = layer != nullptr ? layer->getSoundListOperations().getFirstSelected() : nullptr)
    {
        layer->getRenderer().copyActiveNotes (activeNotes);

        // Notes beyond the reserved capacity are dropped, so the marker list never reallocates.
        for (const auto& note : activeNotes)
            if (note.sound == sound && markers.size() < markers.capacity())
                markers.push_back ({ note.playPosition, note.crossfadePosition, note.envelopeLevel });
    }

    const auto band = getWaveformBand().getIntersection (getLocalBounds());

    if (!markers.empty())
    {
        repaint (band);
        markersShown = true;
        return;
    }

    if (markersShown)
    {
        // Once more, to erase them.
        repaint (band);
        markersShown = false;
        return;
    }

    if (!refreshPending)
        return;

    // The progress moves while the summary loads; the paint after it ends draws the waveform. Nothing
    // else is waited for: a summary without channels or an empty selection ends the wait.
    if (isSummaryLoading())
    {
        repaint (band);
        return;
    }

    if (lastPaintLoading)
        repaint (band);

    refreshPending = false;
}

//==============================================================================
void QVThumbnailComponent::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);

    // Only a paint that gets as far as drawing the handles sets this again, so the empty, multiple
    // and loading views leave nothing to press.
    handlesSound = nullptr;
    lastPaintLoading = false;

    if (!(isShowing() || paintsWhileHidden) || layer == nullptr)
        return;

    const auto& operations = layer->getSoundListOperations();

    if (operations.getNumSelected() >= 2)
    {
        g.setColour (waveColour);
        g.setFont (QVFonts::getSemiBoldFont (percentOf ((float)getHeight(), 4.0f), 0.1f));
        g.drawText ("MULTIPLE SOUNDS ARE SELECTED", getLocalBounds(), juce::Justification::centred, false);
        return;
    }

    if (auto* sound = operations.getFirstSelected())
        paintSound (g, *sound);
}

void QVThumbnailComponent::paintSound (juce::Graphics& g, QVSamplerSound& s)
{
    // Never waits: the audio thread never holds it, but a long edit might.
    const juce::ScopedTryLock tryLock (s.lock);

    const auto W = getWidth();
    const auto H = getHeight();
    const auto Hf = (float)H;
    const auto geometry = Geometry::compute (W, H, s.getZoomLeft(), s.getZoomRight());
    const auto x0 = geometry.x0, y0 = geometry.y0, wF = geometry.wF, hF = geometry.hF;
    area = geometry.area;

    // Zoomed in, the waveform and its marks extend past both sides; this cuts them off at the
    // margins.
    g.reduceClipRegion (geometry.gx, 0, geometry.bandWidth, H);

    if (auto* thumbnail = s.getThumbnail(); thumbnail != nullptr && thumbnail->getNumChannels() > 0)
    {
        if (!thumbnail->isFullyLoaded())
        {
            lastPaintLoading = true;
            g.setColour (waveColour);
            g.setFont (QVFonts::getSemiBoldFont (percentOf (Hf, 4.0f), 0.1f));
            g.drawText ("LOADING...", juce::Rectangle<int> (0, truncatedPercentOf (Hf, -6.5f), W, H),
                        juce::Justification::centred, false);

            // Centred in the band the user sees, whatever the zoom.
            const auto bw = truncatedPercentOf ((float)W, 25.5f);
            const auto bh = (int)(Hf / 100.0f);
            const juce::Rectangle<int> bar (geometry.gx + (geometry.bandWidth - bw) / 2, y0 + (hF - bh) / 2,
                                            bw, bh);
            g.setColour (progressOutlineColour);
            g.drawRect (bar, 1);
            g.setColour (waveColour);
            // At width 1000 the bar is 255 pixels wide, and a summary half complete fills 127 of
            // them.
            const auto done = juce::jmin (bw, (int)(thumbnail->getProportionComplete() * 100.0 * bw / 100.0));
            g.fillRect (bar.withWidth (done));
            return; // no handles while loading
        }

        // Only the visible part is summarised, into the band; a reversed sound shows it turned about the
        // centre of the whole waveform, which turns the band about its own centre.
        const auto length = thumbnail->getTotalLength();
        const juce::Rectangle<int> band (geometry.gx, y0, geometry.bandWidth, hF);
        // Undoes the rotation at the end of this block; the handles and fades below must be drawn
        // unturned.
        const juce::Graphics::ScopedSaveState saved (g);
        auto from = (double)geometry.zoomLeft * length;
        auto to = (double)geometry.zoomRight * length;

        if (s.isReverse())
        {
            g.addTransform (juce::AffineTransform::rotation (
                juce::MathConstants<float>::pi, band.toFloat().getCentreX(), band.toFloat().getCentreY()));
            // The window is mirrored before the band is turned. For a reversed sound of 8 seconds
            // zoomed to 0.25 to 0.5, seconds 4 to 6 are drawn and second 6 ends up at the left
            // edge.
            from = (1.0 - (double)geometry.zoomRight) * length;
            to = (1.0 - (double)geometry.zoomLeft) * length;
        }

        g.setColour (waveColour);
        // The volume is a percentage used as the vertical scale: 50 draws the waveform at half
        // height.
        thumbnail->drawChannels (g, band, from, to, (float)s.getVolume() * 0.01f);
    }

    // Play range.
    const auto hs = percentOf (Hf, 10.0f);
    const auto hy = percentOf (Hf, 10.34f);
    const auto i = percentOf ((float)W, 1.2f);
    const auto start = s.getStartSoundPosition();
    const auto end = s.getEndSoundPosition();

    // Each flag zone is a square of side hs centred on its position, and the handle bars are inset
    // from it by about i. At 500 by 200 pixels hs is 20 and i is 6, so Ds lies 5 pixels into the
    // start flag and As is 8. At width 1000 As drops to 0 and the extra pixel added when drawing
    // keeps the start bar visible.
    startFlagZone = { start * (float)wF - hs * 0.5f + (float)x0, hy, hs, hs };
    endFlagZone = { (float)(int)((float)wF * end) - hs * 0.5f + (float)x0, hy, hs, hs };

    const auto Ds = startFlagZone.getX() + i - 1.0f;
    const auto As = juce::jmax (0.0f, hs - 2.0f * i);
    const auto Be = endFlagZone.getX() + i + 1.0f;
    const auto Ae = juce::jmax (0.0f, hs - 2.0f * i);
    const auto Ce = Be + Ae;

    // From here on nothing is drawn outside the play range and its handles, so read heads and loop
    // shading beyond it are hidden. An end lying before the start gives an empty clip instead of a
    // negative width.
    g.reduceClipRegion ((int)juce::jmin (Ce, Ds), 0, (int)juce::jmax (0.0f, Ce - Ds), H);

    // Voice read heads.
    for (const auto& marker : markers)
    {
        // The envelope level becomes the opacity, so a head fades out with its voice. The play
        // head is drawn second and stays on top when both fall on one pixel.
        const auto level = juce::jlimit (0.0f, 1.0f, marker.envelopeLevel);
        g.setColour (crossfadeHeadColour.withAlpha (level));
        g.fillRect (x0 + (int)(marker.crossfadePosition * 100.0f * (float)wF / 100.0f), y0, 1, hF);
        g.setColour (playHeadColour.withAlpha (level));
        g.fillRect (x0 + (int)(marker.playPosition * 100.0f * (float)wF / 100.0f), y0, 1, hF);
    }

    // Fades.
    const auto shade = [&g] (float alpha) { g.setColour (waveColour.withAlpha (alpha)); };
    const auto bottom = (float)(y0 + hF);
    const auto top = (float)y0;
    const auto Es = Ds + As;
    shade (0.25f);

    // A fade is a fraction of the space between the handles' inner edges. With Es 100, Be 500 and
    // a fade-in of 0.25, Fi is 200. The triangle runs from the middle of the start handle to there
    // and shades what lies above the rising ramp.
    const auto Fi = (int)((Be - Es) * s.getFadeIn() + Es);
    const auto Gs = nearest (Ds) + nearest (As) / 2 + 1;
    const auto m = (float)juce::jmin (Fi, Gs);
    g.fillPath (triangle (m, bottom, m, top, m + (float)juce::jmax (0, Fi - Gs), top));

    // The mirror image, measured back from the end: a fade-out of 0.25 between the same edges
    // starts at 400.
    const auto Jo = (int)((Es - Be) * s.getFadeOut() + Be);
    const auto Ko = nearest (Be) + nearest (Ae) / 2 - 1;
    const auto n = (float)juce::jmin (Ko, Jo);
    const auto nRight = n + (float)juce::jmax (0, Ko - Jo);
    g.fillPath (triangle (nRight, bottom, nRight, top, n, top));

    // Loop zones, shading and cross-fade.
    const auto t = truncatedPercentOf (Hf, 10.0f);
    const auto yL = area.getY() + truncatedPercentOf (Hf, 7.1f);
    const auto hL =
        juce::jmax (0, juce::jmax (0, H - truncatedPercentOf (Hf, 7.1f)) - truncatedPercentOf (Hf, 37.1f));
    const auto loopStart = s.getStartLoopPosition();
    const auto loopEnd = s.getEndLoopPosition();

    // The grab zones are t wide and centred on the loop points, and the body takes what lies
    // between them. When the zones touch or cross, the body has no width and cannot be pressed.
    loopStartRect = { (int)((float)wF * loopStart) - t / 2 + x0, yL, juce::jmax (0, t), hL };
    loopEndRect = { (int)((float)wF * loopEnd) - t / 2 + x0, yL, juce::jmax (0, t), hL };
    loopBodyRect = { juce::jmin (loopEndRect.getX(), loopStartRect.getRight()), area.getY(),
                     juce::jmax (0, loopEndRect.getX() - loopStartRect.getRight()), area.getHeight() };

    const auto cs = loopStartRect.getX() + loopStartRect.getWidth() / 2;
    const auto ce = loopEndRect.getX() + loopEndRect.getWidth() / 2;
    const auto c0 = juce::jmin (cs, ce);
    // A loop end before its start gives a length of zero, so nothing is shaded.
    const auto d = juce::jmax (0, ce - cs);

    // An inactive loop is only fainter; its zones are still set and can be dragged. The cross-fade
    // triangles below use the same shade.
    shade (s.isLoopActive() ? 0.15f : 0.05f);
    g.fillRect (c0 + 1, y0, juce::jmax (0, d - 2), hF);

    if (const auto crossfade = s.getLoopCrossfade(); crossfade > 0.0f)
    {
        const auto c1 = c0 + d;
        // The cross-fade is a fraction of the loop length, shown at both ends. For a loop from 100
        // to 300 and a cross-fade of 0.25, the ramps span 100 to 150 and 250 to 300.
        const auto a = nearest ((float)d * crossfade + (float)c0);
        const auto aLeft = (float)juce::jmin (a, c0);
        g.fillPath (triangle (aLeft, bottom, aLeft, top, aLeft + (float)juce::jmax (0, a - c0), top));

        const auto b = nearest ((float)(c0 - c1) * crossfade + (float)c1);
        const auto bLeft = (float)juce::jmin (c1, b);
        const auto bRight = bLeft + (float)juce::jmax (0, c1 - b);
        g.fillPath (triangle (bRight, bottom, bRight, top, bLeft, top));
    }

    // Play range handles.
    const auto barTop = percentOf (Hf, 13.8f);
    const auto barHeight = percentOf (Hf, 88.0f) - barTop;
    g.setColour (waveColour);
    g.fillRect (juce::Rectangle<float> (Ds, barTop, As + 1.0f, barHeight));
    g.fillPath (triangle (Ds, hy + percentOf (Hf, 6.0f), Ds, hy, startFlagZone.getX() + percentOf (Hf, 10.0f),
                          hy + percentOf (Hf, 2.7f)));
    g.fillRect (juce::Rectangle<float> (Be - 3.0f, barTop, Ae + 1.0f, barHeight));
    g.fillPath (triangle (Be - 2.0f, hy + percentOf (Hf, 6.0f), Be - 2.0f, hy, endFlagZone.getX(),
                          hy + percentOf (Hf, 2.7f)));

    // Set last, once all zones are up to date. The offset and width are kept with it so that the
    // mouse methods convert pixels at the scale that was painted.
    handlesSound = &s;
    handlesX0 = x0;
    handlesWF = wF;
}

//==============================================================================
int QVThumbnailComponent::getZoneAt (juce::Point<int> p) const
{
    // Only what the last paint drew can be pressed.
    if (handlesSound == nullptr || handlesSound != getSingleSelected())
        return noZone;

    // The order decides overlaps: the loop body reaches up behind the flags, so they are tested
    // before it. Where the two flags overlap, the start flag wins.
    if (startFlagZone.toNearestInt().contains (p))
        return startFlag;
    if (endFlagZone.toNearestInt().contains (p))
        return endFlag;
    if (loopStartRect.contains (p))
        return loopStartZone;
    if (loopEndRect.contains (p))
        return loopEndZone;
    if (loopBodyRect.contains (p))
        return loopBody;
    return noZone;
}

// The inverse of x0 + f * wF, limited to the sound: with x0 -430 and wF 1860, pixel 500 gives 930
// / 1860 = 0.5. A width of zero, which a very narrow component has, would otherwise divide by
// zero.
float QVThumbnailComponent::positionOfPixel (float x) const noexcept
{
    if (handlesWF <= 0)
        return 0.0f;

    return juce::jlimit (0.0f, 1.0f, (x - (float)handlesX0) / (float)handlesWF);
}

void QVThumbnailComponent::mouseMove (const juce::MouseEvent& e)
{
    switch (getZoneAt (e.getPosition()))
    {
        case noZone:
            setMouseCursor (juce::MouseCursor::NormalCursor);
            break;
        case loopBody:
            setMouseCursor (QVCursors::draggingHand());
            break;
        default:
            setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
            break;
    }
}

void QVThumbnailComponent::mouseDown (const juce::MouseEvent& e)
{
    dragZone = getZoneAt (e.getPosition());

    if (dragZone == noZone)
        return;

    dragSound = handlesSound;
    // Recorded before anything changes and once per press, so undoing returns to the state before
    // the whole drag. A press that never moves records a step too.
    QVUndoHistory::forComponent (this).push();

    const auto pixelOf = [this] (float f) { return (float)handlesX0 + (float)handlesWF * f; };
    // Positions are kept in pixels as they were at the press. mouseDrag adds the total distance to
    // them, so neither rounding nor clamping builds up over a long drag.
    startXAtDown = pixelOf (dragSound->getStartSoundPosition());
    endXAtDown = pixelOf (dragSound->getEndSoundPosition());
    loopStartXAtDown = pixelOf (dragSound->getStartLoopPosition());
    loopEndXAtDown = pixelOf (dragSound->getEndLoopPosition());
}

void QVThumbnailComponent::mouseDrag (const juce::MouseEvent& e)
{
    // The sound pressed must still be the one shown (a note may select another meanwhile).
    if (dragZone == noZone || dragSound == nullptr || dragSound != getSingleSelected())
        return;

    auto& operations = layer->getSoundListOperations();
    const auto dx = (float)e.getDistanceFromDragStartX();

    switch (dragZone)
    {
        case startFlag:
            operations.setStartSoundPosition (positionOfPixel (startXAtDown + dx));
            break;
        case endFlag:
            operations.setEndSoundPosition (positionOfPixel (endXAtDown + dx));
            break;
        case loopStartZone:
            operations.setStartLoopPositionRel (positionOfPixel (loopStartXAtDown + dx));
            break;
        case loopEndZone:
            operations.setEndLoopPositionRel (positionOfPixel (loopEndXAtDown + dx));
            break;
        case loopBody:
            // Both ends move by the same distance but are limited separately. Dragging a loop of
            // 0.6 to 0.9 right by 0.2 asks for 0.8 and 1.0, and moving the pointer back asks for
            // the original length again.
            operations.setStartLoopPositionRel (positionOfPixel (loopStartXAtDown + dx));
            operations.setEndLoopPositionRel (positionOfPixel (loopEndXAtDown + dx));
            break;
        default:
            break;
    }

    repaintWaveformBand();
}

void QVThumbnailComponent::mouseUp (const juce::MouseEvent&)
{
    dragZone = noZone;
    dragSound = nullptr;
}

// Resets what was hit: a loop zone or the body stretches the loop over the play range, and a flag
// returns to its own end of the sound.
void QVThumbnailComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    auto* sound = getSingleSelected();

    if (sound == nullptr)
        return;

    auto& operations = layer->getSoundListOperations();

    // Each press of the double-click already recorded an undo step when it hit a zone.
    switch (getZoneAt (e.getPosition()))
    {
        case loopStartZone:
        case loopEndZone:
        case loopBody:
        {
            // Both ends are read before either loop point is set, so the first edit cannot
            // influence the second value.
            const auto start = sound->getStartSoundPosition();
            const auto end = sound->getEndSoundPosition();
            operations.setStartLoopPositionRel (start);
            operations.setEndLoopPositionRel (end);
            break;
        }
        case startFlag:
            operations.setStartSoundPosition (0.0f);
            break;
        case endFlag:
            operations.setEndSoundPosition (1.0f);
            break;
        default:
            break;
    }

    repaintWaveformBand();
}
