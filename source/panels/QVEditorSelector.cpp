/*
 * Builds a row of tab buttons from one table and keeps them in step with the editor state. A press
 * does no more than set the page there; the state's listener calls come back through panelChanged,
 * which lights the matching tab and sends the highlight towards it. While the bar is showing, a
 * timer steps the highlight and repaints until it arrives; a layout puts it in place at once.
 */
#include "panels/QVEditorSelector.h"

#include "core/QVManager.h"
#include "library/QVColourDestinations.h"
#include "resources/QVImages.h"

namespace
{
struct Tab
{
    const char* text;
    QVEditorPanel panel;
    const char* offImage;
    const char* onImage;
    float imageX, imageInset, textShift;
};

// The row's position is the tab's index from left to right, and the button array is read with the
// same index, so the two must stay in the same order.
const std::array<Tab, QVEditorSelector::numTabs> tabTable{ {
    { "CONTROLS", QVEditorPanelControls, "layer_icon_off", "layer_icon", 19.4f, 33.8f, 14.0f },
    { "EFFECTS", QVEditorPanelEffects, "effects_off", "effects_on", 23.88f, 33.8f, 12.11f },
    { "MODULATION", QVEditorPanelModulation, "modulation_off", "modulation_on", 12.8692f, 33.8f, 12.1f },
    { "CHORDS", QVEditorPanelChords, "chords_off", "chords_on", 20.0f, 32.0f, 14.0f },
    { "ARP", QVEditorPanelArpeggiator, "arp_off", "arp_on", 25.0f, 35.8f, 15.2f },
    { "VECTOR", QVEditorPanelVector, "vector_off", "vector_on", 18.46f, 29.8f, 15.1f },
    { "MASTER", QVEditorPanelMaster, "master_off", "master_on", 26.3f, 41.7475f, 13.14f },
} };

// Must match the place of MASTER in the table, because getHighlightBlock measures that tab by this
// index.
constexpr int masterTab = 6;
} // namespace

QVEditorSelector::QVEditorSelector (QVManager& m) : manager (m)
{
    for (size_t i = 0; i < tabs.size(); ++i)
    {
        const auto& entry = tabTable[i];
        auto& tab = *(tabs[i] = std::make_unique<QVTextButton> (juce::Colours::transparentBlack));
        tab.setButtonText (entry.text);
        // The tabs are children and paint over the bar, so without a body of their own they let
        // the highlight block show through.
        tab.drawBody = false;
        tab.showImage = true;
        tab.offImage = QVImages::getDrawable (entry.offImage);
        tab.onImage = QVImages::getDrawable (entry.onImage);
        tab.imageX = entry.imageX;
        tab.imageInset = entry.imageInset;
        tab.textOffsetX = entry.textShift;
        tab.fontHeight = 24.4f;
        tab.textColour = juce::Colour (0xFF9FA1B7);
        tab.textOnColour = juce::Colour (0xFFFFFFFF);
        // The click has to fire on the press: by the time of a release the button is no longer
        // down, and the isDown test in the handler would reject it.
        tab.setTriggeredOnMouseDown (true);

        // Only a press opens the page: a state change sent by program is no press.
        tab.onClick = [this, i]
        {
            if (tabs[i]->isDown())
                manager.getEditorState().setPanel (tabTable[i].panel);
        };

        addAndMakeVisible (tab);
    }

    highlight.jump (0);
    panelChanged (manager.getEditorState().getPanel());
    // Registered last, when the tabs exist and the first page has been shown, so a callback finds
    // the bar complete.
    manager.getEditorState().addListener (this);
}

QVEditorSelector::~QVEditorSelector()
{
    manager.getEditorState().removeListener (this);
}

QVEditorPanel QVEditorSelector::getTabPanel (int tab) noexcept
{
    return juce::isPositiveAndBelow (tab, numTabs) ? tabTable[(size_t)tab].panel : QVEditorPanelNone;
}

int QVEditorSelector::getTabX (QVEditorPanel panel) const noexcept
{
    for (size_t i = 0; i < tabs.size(); ++i)
        if (tabTable[i].panel == panel)
            return tabs[i]->getX();

    return 0;
}

void QVEditorSelector::moveHighlight (QVEditorPanel panel, bool immediate)
{
    const auto target = getTabX (panel);

    if (immediate)
    {
        highlight.jump (target);
        stopTimer();
        repaint();
        return;
    }

    highlight.aim (target);

    // A glide already under way keeps its timer and just gets the new target, because starting the
    // timer again would reset its countdown.
    if (!isTimerRunning())
        startTimerHz (animationHz);
}

void QVEditorSelector::panelChanged (QVEditorPanel panel)
{
    const auto libraryVisible = manager.getEditorState().isLibraryVisible();

    // While the library is visible no tab is lit, although the page itself is unchanged. Without
    // dontSendNotification each toggle would call the tab's onClick.
    for (size_t i = 0; i < tabs.size(); ++i)
        tabs[i]->setToggleState (tabTable[i].panel == panel && !libraryVisible, juce::dontSendNotification);

    // Hidden, the bar glides nowhere: the block is put in place for when it shows again.
    moveHighlight (panel, !isShowing());
}

void QVEditorSelector::editorPanelChanged (QVEditorPanel panel)
{
    panelChanged (panel);
}

void QVEditorSelector::libraryVisibilityChanged()
{
    panelChanged (manager.getEditorState().getPanel());
}

juce::Rectangle<float> QVEditorSelector::getHighlightBlock() const noexcept
{
    const auto panel = manager.getEditorState().getPanel();
    const auto& sizeOf = panel == QVEditorPanelMaster ? *tabs[masterTab] : *tabs[0];
    const auto h = (float)getHeight();
    // The ramp gives the x, the tab the size. In a bar 200 high the block starts 1 below the tab's
    // top and is 4 shorter than the tab, which leaves 3 free at the bottom.
    return { (float)highlight.getCurrent(), (float)sizeOf.getY() + 0.005f * h, (float)sizeOf.getWidth(),
             juce::jmax (0.0f, (float)sizeOf.getHeight() - 0.02f * h) };
}

void QVEditorSelector::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto corner = 0.005f * bounds.getWidth();
    juce::Path clip;
    // The second of the four flags is the top right corner, the one corner that is rounded.
    clip.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), corner,
                              corner, false, true, false, false);
    g.reduceClipRegion (clip);

    g.setColour (QVManager::getColourFor (this, QVColourButton));

    if (manager.getEditorState().getPanel() != QVEditorPanelNone)
        g.fillRect (getHighlightBlock());

    for (const auto& tab : tabs)
        g.fillRect (
            juce::Rectangle<float> ((float)tab->getX(), (float)tab->getY(), 0.5f, (float)tab->getHeight()));
}

void QVEditorSelector::resized()
{
    // Integer division: a width of 1000 gives seven tabs of 142 and leaves 6 pixels free at the
    // right.
    const auto tabWidth = getWidth() / numTabs;

    for (size_t i = 0; i < tabs.size(); ++i)
        tabs[i]->setBounds ((int)i * tabWidth, 0, tabWidth, getHeight());

    // The tabs have just moved, so a glide in progress would be heading for an old position.
    moveHighlight (manager.getEditorState().getPanel(), true);
}

void QVEditorSelector::timerCallback()
{
    // The repaint below also follows the last step, so the final position is drawn after the timer
    // has stopped.
    if (!highlight.step())
        stopTimer();

    repaint();
}
