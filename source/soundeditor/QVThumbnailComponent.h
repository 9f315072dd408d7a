#pragma once

#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/QVLayerRenderer.h"
#include "kiln/TimerWhileShowing.h"

class QVLayer;
class QVManager;
class QVSamplerSound;

// The waveform of the sound being edited (the first selected sound of the bound layer) inside its zoom
// window, with the play range, fades, loop, loop cross-fade and the read heads of the voices playing
// it. The play start and end, the loop ends and the whole loop are dragged with the mouse. While the
// waveform summary is still being built it shows "LOADING..." and a progress bar; with several sounds
// selected, only a line saying so. It reads no file: the summary is the sound's own.
class QVThumbnailComponent : public juce::Component
{
public:
    // What a press lands on.
    enum Zone
    {
        noZone = 0,
        startFlag = 1,
        endFlag = 2,
        loopStartZone = 3,
        loopEndZone = 4,
        loopBody = 5
    };

    // Where the whole sample lies for a component of that size and a zoom window: x0 and wF place it
    // horizontally (a fraction f of the sample is at x0 + wF * f), y0 and hF vertically; the visible
    // band starts at gx and is bandWidth wide. The band shows the zoom window; a window narrower than
    // 0.01, inverted or outside 0..1 shows the whole sample.
    struct Geometry
    {
        int gx = 0, bandWidth = 0;
        int x0 = 0, y0 = 0, wF = 0, hF = 0;
        float zoomLeft = 0.0f, zoomRight = 1.0f;
        juce::Rectangle<int> area;

        static Geometry compute (int width, int height, float zoomLeft, float zoomRight);
    };

    explicit QVThumbnailComponent (QVManager& manager);
    ~QVThumbnailComponent() override;

    void bind (QVLayer& layer);
    void unbind();

    // The sounds or the selection changed: draws again, and keeps drawing while the summary loads.
    void refresh();

    // Repaints the band that holds the waveform and its flags, unless voice markers are shown (the
    // timer then repaints it anyway).
    void repaintWaveformBand();

    // The band's rectangle for the current size and shown sound.
    juce::Rectangle<int> getWaveformBand() const;

    // One step of the 30 ms timer: voice markers, and the summary while it loads. The timer runs only
    // while the component shows.
    void tick();

    // The zone under a point, by the handles the last paint drew; none when it drew none.
    int getZoneAt (juce::Point<int> position) const;

    bool isRefreshPending() const noexcept { return refreshPending; }
    bool isTimerRunning() const noexcept { return timer.isRunning(); }

    // Pictures of the editor are taken off-screen; the view paints only while it shows otherwise.
    void setPaintsWhileHidden (bool shouldPaint) noexcept { paintsWhileHidden = shouldPaint; }

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    static inline const juce::Colour backgroundColour{ 28, 28, 35 };
    static inline const juce::Colour waveColour{ 205, 209, 227 };
    static inline const juce::Colour progressOutlineColour{ 37, 37, 47 };
    static inline const juce::Colour playHeadColour{ 72, 79, 243 };
    static inline const juce::Colour crossfadeHeadColour{ 255, 255, 255 };

private:
    struct Marker
    {
        float playPosition = -1.0f;
        float crossfadePosition = -1.0f;
        float envelopeLevel = 0.0f;
    };

    // The one sound whose handles may be drawn and pressed: the single selected sound, or null.
    QVSamplerSound* getSingleSelected() const;
    bool isSummaryLoading() const;
    float positionOfPixel (float x) const noexcept;
    void paintSound (juce::Graphics& g, QVSamplerSound& sound);

    QVManager& manager;
    QVLayer* layer = nullptr;

    juce::Rectangle<int> area;
    juce::Rectangle<float> startFlagZone, endFlagZone;
    juce::Rectangle<int> loopStartRect, loopEndRect, loopBodyRect;
    QVSamplerSound* handlesSound = nullptr; // whose handles the last paint drew
    int handlesX0 = 0, handlesWF = 0;

    int dragZone = noZone;
    QVSamplerSound* dragSound = nullptr;
    float startXAtDown = 0.0f, endXAtDown = 0.0f, loopStartXAtDown = 0.0f, loopEndXAtDown = 0.0f;

    bool refreshPending = false;
    bool lastPaintLoading = false;
    bool markersShown = false;
    bool paintsWhileHidden = false;

    std::vector<QVLayerRenderer::ActiveNote> activeNotes;
    std::vector<Marker> markers;

    kiln::TimerWhileShowing timer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVThumbnailComponent)
};
