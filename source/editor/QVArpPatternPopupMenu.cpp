/*
 * Shows the pattern list over the editor and keeps it in step with the arpeggiator manager, which
 * it listens to. The manager's show call brings the anchor; the rows are then built from the
 * patterns, and only after that is the panel laid out, since the layout needs the row count and
 * the marked row. Clicks go back to the manager, to load or remove a pattern or to close the list.
 */
#include "editor/QVArpPatternPopupMenu.h"

#include "core/QVManager.h"
#include "editor/QVPopupList.h"
#include "kiln/Percent.h"
#include "resources/QVImages.h"

namespace
{
constexpr int patternRadioGroup = 34;
} // namespace

QVArpPatternPopupMenu::List::List (QVArpPatternPopupMenu& o) : owner (o) {}

QVArpPatternPopupMenu::List::~List()
{
    deleteButtons.clear();
    rows.clear();
}

void QVArpPatternPopupMenu::List::prepareToShow()
{
    // Row 0 stands when no pattern carries the loaded name.
    owner.selectedRow = 0;
    deleteButtons.clear();
    rows.clear();

    auto& arps = owner.arpsManager;
    const auto& loaded = arps.getLoadedPattern ((int)arps.getCurrentArpEnginePanel());

    for (const auto& pattern : arps.getPatterns())
    {
        // A copy, captured by both click actions, so that they don't depend on the pattern list
        // staying as it is.
        const auto name = pattern.name;
        auto& row = *rows.emplace_back (std::make_unique<QVTextButton> (juce::Colours::transparentBlack));
        row.setClickingTogglesState (true);
        row.setTriggeredOnMouseDown (true);
        row.setRadioGroupId (patternRadioGroup, juce::sendNotification);
        row.showHoverHighlight = true;
        row.setButtonText (name);

        if (name == loaded)
        {
            // Marks the row without a click notification, so that opening the list does not load
            // the pattern again.
            row.setToggleState (true, juce::dontSendNotification);
            owner.selectedRow = (int)rows.size() - 1;
        }

        row.fontHeight = 32.0f;
        row.textColour = juce::Colour (147, 149, 170);
        row.textOnColour = juce::Colours::white;
        row.drawBody = false;
        addAndMakeVisible (row);

        // The radio group also reports a click to the row it switches off: only the row pressed loads.
        row.onClick = [&arps, &row, name]
        {
            if (!row.getToggleState())
                return;

            arps.loadPattern (name);
            arps.setShowPatternsPopup (false, nullptr);
        };

        auto& remove = *deleteButtons.emplace_back (
            std::make_unique<QVDrawableButton> (juce::Colours::transparentBlack));
        remove.setTriggeredOnMouseDown (false);
        remove.setImages (QVImages::getDrawable ("close_down"), nullptr,
                          QVImages::getDrawable ("close_panel"));
        remove.drawBody = false;
        remove.imageInset = 38;

        // Removing rebuilds this list, which deletes this button and its action while the click still
        // runs: the removal waits for the message loop.
        remove.onClick = [safeOwner = juce::Component::SafePointer<QVArpPatternPopupMenu> (&owner), name]
        {
            juce::MessageManager::callAsync (
                [safeOwner, name]
                {
                    if (auto* popup = safeOwner.getComponent())
                        popup->arpsManager.removePattern (name);
                });
        };

        // Factory patterns get a button too, only it is not shown: both vectors keep one entry per
        // pattern, which resized() relies on when it indexes them together.
        if (!pattern.isFactory)
            addAndMakeVisible (remove);
    }

    // Called directly because new rows need bounds even when the list's own size stays the same.
    resized();
}

void QVArpPatternPopupMenu::List::resized()
{
    if (rows.empty())
        return;

    const auto rowHeight = QVPopupList::getRowHeight (owner, owner.rowHeightPercent);
    auto area = getLocalBounds();

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto rowArea = area.removeFromTop (rowHeight);
        rows[i]->setBounds (rowArea);

        // The button is half as wide again as the row is high, but no wider than the row: a row
        // 300 wide and 40 high gets a button 60 wide, starting at 240.
        const auto w =
            juce::jmin (rowArea.getWidth(), kiln::truncatedPercentOf ((float)rowArea.getHeight(), 150.0f));
        deleteButtons[i]->setBounds (rowArea.getRight() - w, rowArea.getY(), w, rowArea.getHeight());
    }
}

//==============================================================================
QVArpPatternPopupMenu::QVArpPatternPopupMenu (QVManager& m) : manager (m), arpsManager (m.getArpsManager())
{
    setRepaintsOnMouseActivity (false);
    addAndMakeVisible (list);

    QVPopupList::setUpViewport (viewport, list);
    addAndMakeVisible (viewport);

    QVPopupList::setUpArrows (*this, viewport, upButton, downButton);
    arpsManager.listeners.add (this);
}

QVArpPatternPopupMenu::~QVArpPatternPopupMenu()
{
    arpsManager.listeners.remove (this);
}

void QVArpPatternPopupMenu::prepareToShow (juce::Component* newAnchor)
{
    if (newAnchor == nullptr)
        return;

    anchor = newAnchor;
    selectedRow = -1;
    list.prepareToShow();
    resized();
}

void QVArpPatternPopupMenu::showPatternsPopupChanged (bool show, juce::Component* newAnchor)
{
    if (show)
    {
        prepareToShow (newAnchor);
        toFront (true);
    }

    setVisible (show);
}

void QVArpPatternPopupMenu::patternsChanged()
{
    // A hidden list can wait, because showing it with an anchor rebuilds the rows anyway.
    if (isVisible() && anchor != nullptr)
        prepareToShow (anchor);
}

void QVArpPatternPopupMenu::mouseDown (const juce::MouseEvent& e)
{
    if (!panelBounds.contains (e.position))
        arpsManager.setShowPatternsPopup (false, nullptr);
}

void QVArpPatternPopupMenu::paint (juce::Graphics& g)
{
    if (anchor != nullptr)
        QVPopupList::paintPanel (g, *this, panelBounds, shadowPath, shadow);
}

void QVArpPatternPopupMenu::resized()
{
    if (anchor == nullptr)
        return;

    // In a popup 1000 high, an anchor ending at 100 gives a panel from 105 to 760. An anchor
    // ending at 800 would put the top at 805, past the bottom limit, so the panel sits at 760 with
    // height 0 instead of a negative one.
    const auto a = getLocalArea (anchor, anchor->getLocalBounds()).toFloat();
    const auto h = (float)getHeight();
    const auto bottom = kiln::percentOf (h, 76.0f);
    const auto top = a.getBottom() + kiln::percentOf (h, 0.5f);

    panelBounds = { a.getX(), juce::jmin (top, bottom), a.getWidth(), juce::jmax (0.0f, bottom - top) };
    QVPopupList::layOut (*this, panelBounds, upButton, downButton, viewport, list,
                         (int)arpsManager.getPatterns().size(), selectedRow, rowHeightPercent);
}
