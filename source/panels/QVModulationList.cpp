/*
 * Shows modulation links as rows of a JUCE list box. The list box asks the model for rows, the
 * model takes the links from the bound state's manager, and fill points a row's controls at one
 * link's shared settings, which the row then reads and writes directly. Removing a link goes
 * through the manager, whose notification comes back as modulationsChanged and refills the rows
 * later. Rows are reused, so fill must replace everything that belonged to the previous link.
 */
#include "panels/QVModulationList.h"

#include "controls/QVCursors.h"
#include "controls/QVValueSlider.h"
#include "core/QVManager.h"
#include "core/QVState.h"
#include "core/QVUndoHistory.h"
#include "modulation/QVModulationLink.h"
#include "modulation/QVModulationLinkMPE.h"
#include "modulation/QVModulationState.h"
#include "resources/QVFonts.h"
#include "resources/QVImages.h"

namespace
{
const juce::Colour pageColour (0xFF373645);
}

//==============================================================================
QVModulationList::ModulationsListItem::ModulationsListItem()
{
    setOpaque (true);
    setInterceptsMouseClicks (false, true);

    rangeLook.trackInsetPercent = 45.0f;
    // Looks linkValuesProvider up at each call, so fill can switch the row to another link without
    // touching the look; before the first fill there are no values.
    rangeLook.valuesProvider = [this]
    { return linkValuesProvider ? linkValuesProvider() : std::vector<float>{}; };

    label.setInterceptsMouseClicks (false, false);
    label.setJustificationType (juce::Justification::centredLeft);
    label.setColour (juce::Label::textColourId, juce::Colours::white);

    rangeSlider.setSliderStyle (juce::Slider::TwoValueHorizontal);
    rangeSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    rangeSlider.setLookAndFeel (&rangeLook);
    // One slider for both ends, which share their range and step.
    QVValueSlider::setUp (rangeSlider, QVModulationState::Values::rangeMin);

    invertButton.setButtonText ("INVERT");
    invertButton.setClickingTogglesState (true);
    invertButton.fontHeight = 33.0f;

    resetButton.setButtonText ("RESET");
    resetButton.fontHeight = 40.7f;
    resetButton.drawBody = false;

    bypassButton.setButtonText ("BYPASS");
    bypassButton.setClickingTogglesState (true);
    bypassButton.fontHeight = 40.7f;
    bypassButton.drawBody = false;
    bypassButton.textOnColour = juce::Colour (0xFFFF6370);

    removeButton.setImages (QVImages::getDrawable ("backspace"), nullptr,
                            QVImages::getDrawable ("backspace_down"));
    removeButton.drawBody = false;
    removeButton.setTriggeredOnMouseDown (true);
    removeButton.imageInset = 20;

    for (auto* child : std::initializer_list<juce::Component*>{ &label, &rangeSlider, &invertButton,
                                                                &resetButton, &bypassButton, &removeButton })
        addAndMakeVisible (child);
}

QVModulationList::ModulationsListItem::~ModulationsListItem()
{
    // The slider refers to the look without owning it, so it is detached before either is
    // destroyed.
    rangeSlider.setLookAndFeel (nullptr);
}

void QVModulationList::ModulationsListItem::fill (QVModulationList& list, const juce::String& text,
                                                  std::shared_ptr<QVModulationState> shared,
                                                  const QVModulationDestDescriptor& destination)
{
    // The callbacks below hold the raw pointer s, which stays valid because linkState keeps the
    // settings alive. A refill may release the previous settings here, so each callback that
    // captured them has to be replaced before fill returns.
    linkState = std::move (shared);
    auto* s = linkState.get();
    label.setText (text, juce::dontSendNotification);

    // One undo step per gesture: a snapshot per value change would push a whole state at mouse rate and
    // let one drag push every earlier step out of the history.
    rangeSlider.onDragStart = [&list] { QVUndoHistory::forComponent (&list).push(); };
    rangeSlider.onValueChange = [this, s]
    {
        // The stored maximum is never below the minimum: a low of 0.6 with an upper value of 0.4
        // stores 0.6 for both.
        const auto low = (float)rangeSlider.getMinValue();
        s->rangeMin.store (low);
        s->rangeMax.store (juce::jmax ((float)rangeSlider.getMaxValue(), low));
    };
    // Silent, so showing a link does not write its settings back.
    rangeSlider.setMinAndMaxValues (s->rangeMin.load(), s->rangeMax.load(), juce::dontSendNotification);

    invertButton.onClick = [this, s, &list]
    {
        QVUndoHistory::forComponent (&list).push();
        s->invert.store (invertButton.getToggleState());
    };
    invertButton.setToggleState (s->invert.load(), juce::dontSendNotification);

    resetButton.onClick = [this, s, &list]
    {
        QVUndoHistory::forComponent (&list).push();
        using Values = QVModulationState::Values;
        // The controls are set silently and the settings stored directly, so a reset costs one
        // undo step. Bypass is left as it is.
        rangeSlider.setMinAndMaxValues (Values::rangeMin.defaultValue, Values::rangeMax.defaultValue,
                                        juce::dontSendNotification);
        invertButton.setToggleState (false, juce::dontSendNotification);
        s->rangeMin.store ((float)Values::rangeMin.defaultValue);
        s->rangeMax.store ((float)Values::rangeMax.defaultValue);
        s->invert.store (false);
    };

    bypassButton.onClick = [this, s, &list]
    {
        QVUndoHistory::forComponent (&list).push();
        s->bypass.store (bypassButton.getToggleState());
        setBypassed (bypassButton.getToggleState());
    };
    bypassButton.setToggleState (s->bypass.load(), juce::dontSendNotification);
    setBypassed (s->bypass.load());

    linkValuesProvider = [s] { return QVModulationLink::getCurrentValuesOf (*s); };
    updateColour (list, colourIndexForLabel (text));

    // The manager tells the list at once; the list refills its rows on the next turn of the message loop,
    // so this row outlives its own press.
    removeButton.onClick = [&list, destination]
    {
        // The bound state is looked up at the press, so the button does nothing after unbind. The
        // destination is a copy that tells the manager which link to remove.
        if (auto* bound = list.getBoundState())
        {
            QVUndoHistory::forComponent (&list).push();
            bound->getModulationManager().removeModulation (destination);
        }
    };
}

// Changes only the row's look and which controls are enabled; the caller stores the flag. BYPASS
// and RESET stay enabled, so a bypassed link can be switched on again.
void QVModulationList::ModulationsListItem::setBypassed (bool shouldBeBypassed)
{
    bypassed = shouldBeBypassed;
    const auto alpha = bypassed ? 0.3f : 1.0f;
    rangeSlider.setAlpha (alpha);
    invertButton.setAlpha (alpha);
    rangeSlider.setEnabled (!bypassed);
    invertButton.setEnabled (!bypassed);
    repaint();
}

// The colour is looked up once here, so a later colour change shows only after another call, which
// updateContent brings about by filling the rows again.
void QVModulationList::ModulationsListItem::updateColour (juce::Component& list, int colourIndex)
{
    rangeSlider.setColour (juce::Slider::thumbColourId, QVManager::getColourFor (&list, colourIndex));
}

void QVModulationList::ModulationsListItem::refreshDots()
{
    auto values = linkValuesProvider ? linkValuesProvider() : std::vector<float>{};

    if (values != shownValues)
    {
        shownValues = std::move (values);
        rangeSlider.repaint();
    }
}

void QVModulationList::ModulationsListItem::paint (juce::Graphics& g)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    g.fillAll (pageColour);

    g.setFont (QVFonts::getMediumFont (h * 0.1341f, 0.1f));
    // This text is painted by the row and not by a child, so it needs its own dimming to match the
    // disabled controls.
    g.setColour (juce::Colour (0xFF9395AA).withAlpha (bypassed ? 0.3f : 1.0f));
    g.drawText ("RANGE", (int)(0.0288f * w), (int)(0.5337f * h), juce::jmax (0, (int)(0.1191f * w)),
                juce::jmax (0, getHeight() - 2 * (int)(0.365f * h)), juce::Justification::centredLeft, false);

    const auto left = 0.0258f * w;
    g.setColour (juce::Colour (0xFF25252F));
    g.fillRect (left, h - 0.5f, juce::jmax (0.0f, juce::jmax (0.0f, w - left) - 0.066f * w), 0.5f);
}

void QVModulationList::ModulationsListItem::resized()
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    label.setBoundsRelative (0.01755f, 0.12f, 0.6f, 0.1925f);
    label.setFont (QVFonts::getMediumFont (0.1541f * h, 0.1f));
    rangeSlider.setBoundsRelative (0.15f, 0.4549f, 0.2919f, 0.4289f);

    // Both insets follow the row's height: with w 1000 and h 100 they are 8 and 2, which puts
    // INVERT at x 448, y 47, 134 wide and 38 high.
    const auto insetX = (int)(0.08f * h);
    const auto insetY = (int)(0.02f * h);
    invertButton.setBounds ((int)(0.44f * w) + insetX, (int)(0.4549f * h) + insetY,
                            juce::jmax (0, (int)(0.15f * w) - 2 * insetX),
                            juce::jmax (0, (int)(0.4289f * h) - 2 * insetY));

    bypassButton.setBoundsRelative (0.6698f, 0.5087f, 0.1115f, 0.3214f);
    resetButton.setBoundsRelative (0.7754f, 0.5087f, 0.1115f, 0.3214f);
    removeButton.setBoundsRelative (0.8839f, 0.4694f, 0.0713f, 0.3999f);
}

//==============================================================================
int QVModulationList::ModulationsListModel::getNumRows()
{
    // No bound state means zero rows, which is how unbind empties the list.
    auto* state = list.getBoundState();
    return state != nullptr ? state->getModulationManager().getNumRows() : 0;
}

// JUCE hands over the row's old component, and this method must either reuse it or delete it and
// return a new one or null.
juce::Component* QVModulationList::ModulationsListModel::refreshComponentForRow (int row, bool,
                                                                                 juce::Component* existing)
{
    auto* item = dynamic_cast<ModulationsListItem*> (existing);
    auto* state = list.getBoundState();

    if (state == nullptr || row >= getNumRows() || row < 0)
    {
        delete existing;
        return nullptr;
    }

    if (item == nullptr)
    {
        delete existing;
        item = new ModulationsListItem();
    }

    const auto& manager = state->getModulationManager();
    const auto& links = manager.getLinks();
    const auto& mpeLinks = manager.getMPELinks();
    const auto separator = juce::String (" ") + juce::String::charToString ((juce::juce_wchar)0x2014) + " ";

    if (row < (int)links.size())
    {
        const auto& link = *links[(size_t)row];
        item->fill (list, link.getSource().getName() + separator + link.getDestination().getName(),
                    link.getSharedState(), link.getDestination());
    }
    else
    {
        // MPE links follow the plain ones: with 3 plain links, row 4 is the MPE link at index 1.
        // This needs the manager's row count to equal the two lists together.
        const auto& link = *mpeLinks[(size_t)(row - (int)links.size())];
        item->fill (list, link.getSource().getName() + separator + link.getDestination().getName(),
                    link.getSharedState(), link.getDestination());
    }

    return item;
}

//==============================================================================
QVModulationList::QVModulationList()
{
    setOpaque (true);
    // The vertical bar may show, the horizontal one does not, and vertical scrolling also works
    // without a bar.
    listBox.getViewport()->setScrollBarsShown (true, false, true, false);
    listBox.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    listBox.getVerticalScrollBar().setLookAndFeel (&scrollBarLook);
    listBox.getVerticalScrollBar().setMouseCursor (QVCursors::draggingHand());
    addAndMakeVisible (listBox);
}

QVModulationList::~QVModulationList()
{
    unbind();
    cancelPendingUpdate();
    listBox.getVerticalScrollBar().setLookAndFeel (nullptr);
}

void QVModulationList::bind (QVState& newState)
{
    if (state != nullptr && state != &newState)
        unbind();

    state = &newState;
    newState.getModulationManager().addListener (this); // the list keeps one entry per listener
    // Filled at once and not through the async path, so the rows match the new state when bind
    // returns.
    updateContent();
}

void QVModulationList::unbind()
{
    if (state != nullptr)
        state->getModulationManager().removeListener (this);

    // Cleared before the refresh below, so the model reports no rows and the row components are
    // deleted.
    state = nullptr;
    cancelPendingUpdate();

    // No row may keep acting on the links of a state that is going.
    listBox.updateContent();
}

void QVModulationList::modulationsChanged()
{
    // Several changes in one turn of the message loop end in a single refill, as AsyncUpdater
    // merges pending triggers.
    triggerAsyncUpdate();
}

void QVModulationList::handleAsyncUpdate()
{
    updateContent();
}

void QVModulationList::updateContent()
{
    // Every shown row is filled again, also where its index stayed and only the link behind it changed.
    listBox.updateContent();
}

QVModulationList::ModulationsListItem* QVModulationList::getRow (int row) const
{
    // Null while the row is scrolled out of view, since the list box keeps components just for the
    // rows around its visible area.
    return dynamic_cast<ModulationsListItem*> (listBox.getComponentForRowNumber (row));
}

int QVModulationList::colourIndexForLabel (const juce::String& label)
{
    auto text = label;

    // "A 12 (B)" loses " (B)" and gives 12 - 1 = 11, while "A 0" would give -1 and falls back to
    // 7. A label as short as "(B)" becomes empty, which the next check catches.
    if (text.endsWithChar (')'))
        text = text.dropLastCharacters (4);

    if (text.isEmpty() || !juce::CharacterFunctions::isDigit (text.getLastCharacter()))
        return 7;

    const auto index = text.getTrailingIntValue() - 1;
    return index < 0 ? 7 : index;
}

void QVModulationList::paint (juce::Graphics& g)
{
    g.fillAll (pageColour);
}

void QVModulationList::resized()
{
    listBox.setBounds (getLocalBounds());
    // A height of 500 gives rows of 80; the floor of 1 covers a list that has no size yet.
    listBox.setRowHeight (juce::jmax (1, (int)((float)getHeight() * 16.0f / 100.0f)));
}
