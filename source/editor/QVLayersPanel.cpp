/*
 * Builds, lays out and paints the block with the control bar, the layer strips and the keyboard
 * area. The panel owns these children and passes a bound QVState on to the strips and the
 * keyboard; the control bar gets none and works through the QVManager it was built with. The state
 * is kept as a plain pointer, so it has to outlive the binding. The paint methods look their
 * colours up each time they run.
 */
#include "editor/QVLayersPanel.h"

#include "core/QVManager.h"
#include "core/QVState.h"
#include "core/QVUndoHistory.h"
#include "editor/QVPresetController.h"
#include "kiln/Percent.h"
#include "library/QVColourDestinations.h"
#include "library/QVLibraryManager.h"
#include "panels/QVEditorSelector.h"
#include "panels/QVKeyboardMPEComponent.h"
#include "panels/QVLayerComponent.h"
#include "resources/QVImages.h"

using kiln::percentOf;
using kiln::truncatedPercentOf;

QVControlBar::QVControlBar (QVManager& m, QVPresetBrowser* browser)
    : presetController (std::make_unique<QVPresetController> (m, browser)), manager (m),
      diceButton (std::make_unique<QVDrawableButton> (juce::Colours::transparentBlack)),
      editorSelector (std::make_unique<QVEditorSelector> (m))
{
    setWantsKeyboardFocus (false);
    // Clicks on gaps between the children fall through to what lies behind the bar; the children
    // still get theirs.
    setInterceptsMouseClicks (false, true);
    setRepaintsOnMouseActivity (false);

    diceButton->imageInset = 37;
    diceButton->setImages (QVImages::getDrawable ("dice3_off"), nullptr, QVImages::getDrawable ("dice3_on"));
    diceButton->drawBody = false;
    diceButton->setTriggeredOnMouseDown (true);
    addAndMakeVisible (*diceButton);

    addAndMakeVisible (*presetController);
    addAndMakeVisible (*editorSelector);

    diceButton->onClick = [this]
    {
        // The push comes before the change; afterwards the history would meet layers that are
        // already randomised.
        QVUndoHistory::forComponent (this).push();
        manager.getLibraryManager().randomizeLayers (0);
    };
}

QVControlBar::~QVControlBar()
{
    editorSelector.reset();
    diceButton.reset();
    presetController.reset();
}

void QVControlBar::paint (juce::Graphics& g)
{
    g.setColour (QVManager::getColourFor (this, QVColourButton));
    g.fillRect (juce::Rectangle<float> (0.0f, (float)getHeight() - 0.5f, (float)getWidth(), 0.5f));
}

void QVControlBar::resized()
{
    auto area = getLocalBounds();
    const auto w = (float)getWidth();
    // The two minus signs cancel, so the shift is to the right: 5 for w = 1000. The selector takes
    // 630 and ends 5 past the bar's right edge, the dice gets 40, and the preset bar keeps the
    // remaining 330.
    const auto shift = -(int)((double)(w * -0.5f) / 100.0);
    editorSelector->setBounds (area.removeFromRight (truncatedPercentOf (w, 63.0f)).translated (shift, 0));
    diceButton->setBounds (area.removeFromRight (truncatedPercentOf (w, 4.0f)));
    presetController->setBounds (area);
}

QVLayersPanel::QVLayersPanel (QVManager& m, QVPresetBrowser* browser) : manager (m)
{
    setOpaque (true);

    // The index given to a strip is also the layer number that bind and getModulationDestination
    // use for it.
    for (int i = 0; i < numStrips; ++i)
        addAndMakeVisible (*(strips[(size_t)i] = std::make_unique<QVLayerComponent> (m, i)));

    controlBar = std::make_unique<QVControlBar> (m, browser);
    controlBar->setWantsKeyboardFocus (false);
    addAndMakeVisible (*controlBar);

    keyboardArea = std::make_unique<QVKeyboardMPEComponent> (m);
    addAndMakeVisible (*keyboardArea);
    keyboardArea->setWantsKeyboardFocus (false);
}

QVLayersPanel::~QVLayersPanel()
{
    // unbind reaches into the strips and the keyboard area, so it has to run while they exist. It
    // runs here even if bind was never called.
    unbind();
    controlBar.reset();
    keyboardArea.reset();

    for (auto it = strips.rbegin(); it != strips.rend(); ++it)
        it->reset();
}

void QVLayersPanel::bind (QVState& newState)
{
    state = &newState;

    for (int i = 0; i < numStrips; ++i)
        strips[(size_t)i]->bind (newState, newState.getLayer (i));

    keyboardArea->bind (newState);
}

void QVLayersPanel::unbind()
{
    keyboardArea->unbind();

    for (auto& strip : strips)
        strip->unbind();

    state = nullptr;
}

void QVLayersPanel::updateColours()
{
    for (auto& strip : strips)
        strip->updateColours();

    controlBar->repaint();
    controlBar->getEditorSelector().repaint();
    keyboardArea->updateColours();
    repaint();
}

std::optional<QVModulationDestDescriptor>
QVLayersPanel::getModulationDestination (const juce::Component* c) const
{
    // The first slider that contains c decides: a component in the pan slider of strip 2 gives
    // LayerPan{ 2 }. Anything else on the panel gives an empty result.
    for (int i = 0; i < numStrips; ++i)
    {
        auto& volumePan = getStrip (i).getVolumePan();

        if (isWithin (c, volumePan.getVolumeSlider()))
            return QVModulationDestDescriptor::LayerVolume{ i };
        if (isWithin (c, volumePan.getPanSlider()))
            return QVModulationDestDescriptor::LayerPan{ i };
    }

    return {};
}

void QVLayersPanel::resized()
{
    auto area = getLocalBounds();
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    keyboardArea->setBounds (area.removeFromBottom (truncatedPercentOf (h, 28.0f)));
    controlBar->setBounds (area.removeFromTop (truncatedPercentOf (h, 12.4f)));

    // The strips share the height left between bar and keyboard. Truncation can leave up to three
    // pixels free at the right: a width of 1003 gives four strips of 250.
    for (auto& strip : strips)
        strip->setBounds (area.removeFromLeft (truncatedPercentOf (w, 25.0f)));
}

void QVLayersPanel::paint (juce::Graphics& g)
{
    auto& library = manager.getLibraryManager();
    const auto* parent = getParentComponent();
    const auto alpha = library.getCurrentPackPanelAlpha();

    if (parent != nullptr)
    {
        juce::Graphics::ScopedSaveState saved (g);
        // Puts the origin at the parent's top left corner, so the cover, sized for the whole
        // parent, shows just the section this panel lies over. The saved state undoes this and the
        // clip before the gradient is drawn in local coordinates.
        g.setOrigin (-getPosition());
        coverCache = library.getCurrentPackBlurredCover (parent->getWidth(), parent->getHeight());

        if (coverCache.isValid())
        {
            juce::Path clip;
            clip.addRoundedRectangle (getBounds().toFloat(), percentOf ((float)parent->getWidth(), 0.5f));
            g.reduceClipRegion (clip);
            g.drawImage (coverCache, parent->getLocalBounds().toFloat(),
                         juce::RectanglePlacement::fillDestination);
        }
    }

    // The panel is opaque: a translucent gradient without a cover beneath it would leave what was
    // drawn there before.
    if (!coverCache.isValid() && alpha < 1.0f)
        g.fillAll (juce::Colour (37, 37, 47));

    const auto top = QVManager::getColourFor (this, QVColourPanelTop).withAlpha (alpha);
    const auto bottom = QVManager::getColourFor (this, QVColourPanelBottom).withAlpha (alpha);
    const auto cx = (float)getWidth() / 2.0f;
    g.setGradientFill (juce::ColourGradient (top, cx, 0.0f, bottom, cx, (float)getHeight(), false));
    g.fillAll();

    const auto h = (float)getHeight();
    g.setColour (QVManager::getColourFor (this, QVColourButton));

    // One line fewer than there are strips, as the last has no neighbour to its right. For h =
    // 1000 the lines run from 195 to 642.
    for (int i = 0; i < numStrips - 1; ++i)
    {
        const auto top0 = percentOf (h, 19.5f);
        g.fillRect (juce::Rectangle<float> ((float)strips[(size_t)i]->getRight() - 0.5f, top0, 0.5f,
                                            percentOf (h, 64.2f) - top0));
    }
}
