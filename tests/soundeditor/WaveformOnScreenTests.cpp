// The waveform view in a real window on a virtual display: it paints and ticks only while it shows, and
// a drag of a handle it drew edits the sound with one undo step. The checks run in a child process.

#include "SoundEditorTestFixture.h"
#include "support/VirtualDisplay.h"

using namespace tessellon::test;

namespace
{
[[noreturn]] void waveformOnScreen()
{
    {
        ignoreXErrors();
        QVProcessor processor;
        auto& manager = processor.getManager();
        auto& layer = manager.getCurrentState().getLayer (0);

        juce::Component window;
        EditorFixture host (processor);
        window.setBounds (50, 50, 1024, 768);
        window.addAndMakeVisible (host);
        QVSoundEditor editor (manager);
        host.addAndMakeVisible (editor);
        editor.setBounds (0, 0, 1000, 400);
        editor.bind (layer);

        QVSamplerSound::soundDescription d;
        d.samples.push_back ({ kiln::File (oneSecondSine()), oneSecondSine(), 120 });
        d.repitchMode = QVRepitchMode::resampling;
        auto* sound = layer.addSound (d, 0, 0, false);
        layer.getSoundListOperations().selectOnly (sound);
        require (waitUntil ([sound] { return sound->getThumbnail()->isFullyLoaded(); }, 20000),
                 "the summary loads");

        auto& view = editor.getWaveform();
        const juce::Point<int> startFlag (40, 35);

        // Off the screen: no timer, and nothing but the background is painted.
        require (!view.isTimerRunning(), "no timer while hidden");
        auto image = paintToImage (view);
        require (!containsColour (image, QVThumbnailComponent::waveColour), "nothing painted while hidden");
        require (view.getZoneAt (startFlag) == QVThumbnailComponent::noZone, "no handles while hidden");

        window.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        window.setVisible (true);
        require (runMessageLoopUntil ([&view] { return view.isShowing() && view.isTimerRunning(); }),
                 "the timer runs once the window shows");

        image = paintToImage (view);
        require (containsColour (image, QVThumbnailComponent::waveColour),
                 "the waveform and handles are painted");
        require (view.getZoneAt (startFlag) == QVThumbnailComponent::startFlag,
                 "the start flag can be grabbed");

        const auto from = startFlag.toFloat();
        view.mouseDown (mouseEvent (view, from));
        view.mouseDrag (mouseEvent (view, from.translated (90.9f, 0.0f), leftButton, from));
        view.mouseUp (mouseEvent (view, from.translated (90.9f, 0.0f), noButton, from));
        require (std::abs (sound->getStartSoundPosition() - 0.1f) < 0.002f, "the drag moved the start");
        require (manager.getUndoHistory().getNumUndoSteps() == 1, "one undo step for the drag");

        // Idle on the screen: the view asks for no repaint.
        pumpMessages (100);
        RepaintCounter repaints (view);
        pumpMessages (300);
        require (repaints.count() == 0, "no repaints while idle, got " + juce::String (repaints.count()));

        editor.setVisible (false);
        require (!view.isTimerRunning(), "the timer stops when the editor hides");

        editor.unbind();
        window.removeFromDesktop();
    }

    checksPassed();
}
} // namespace

class WaveformOnScreen : public OnVirtualDisplay
{
};

TEST_F (WaveformOnScreen, PaintsAndTicksOnlyWhileShowingAndDragsWhatItDrew)
{
    runOnDisplay (waveformOnScreen);
}
