// The library page's navigator rows, concertina headers and tile viewports.

#include <algorithm>

#include "browser/QVLibraryPanel.h"
#include "browser/QVSoundTags.h"
#include "browser/QVTouchInput.h"
#include "kiln/Percent.h"
#include "library/QVBrowsingState.h"
#include "resources/QVFonts.h"
#include "resources/QVImages.h"

using kiln::percentOf;
using kiln::truncatedPercentOf;

namespace
{
const juce::Colour headerBackground (28, 28, 35);
const juce::Colour idleFace (37, 37, 47);
const juce::Colour pressedRow (29, 29, 38);
const juce::Colour activeFace (67, 65, 83);
const juce::Colour grey (147, 149, 170);
} // namespace

//==============================================================================
QVLibraryPanel::BrowserItem::BrowserItem (QVLibraryPanel& panel, short i, const juce::String& text,
                                          juce::Drawable* on, juce::Drawable* off)
    : owner (panel), index (i), label (text), onImage (on), offImage (off)
{
}

// A share of the whole panel's height, not of the tree's, so rows grow with the page: a panel 600
// high gives 45.6, cut to 45.
int QVLibraryPanel::BrowserItem::getItemHeight() const
{
    return truncatedPercentOf ((float)owner.getHeight(), 7.6f);
}

// The two command rows need a real button to be clicked without becoming the selection. For the
// folder rows null tells the tree view to draw them through paintItem.
std::unique_ptr<juce::Component> QVLibraryPanel::BrowserItem::createItemComponent()
{
    if (index == importPack || index == createPack)
        return std::make_unique<BrowserButton> (*this);

    return nullptr;
}

void QVLibraryPanel::BrowserItem::paintItem (juce::Graphics& g, int width, int height)
{
    // Folder rows light up by selection and command rows by pressed, which BrowserButton sets
    // before it calls this method.
    const auto lit = isSelected() || pressed;
    const auto h = (float)height;
    const auto margin = truncatedPercentOf ((float)width, 4.0f);
    juce::Rectangle<int> area (margin, 0, juce::jmax (0, width - 2 * margin), height);

    // removeFromLeft also shrinks the area, and what remains is the label's. A row of 200 by 40
    // has margins of 8, an icon column of 60 and a label 124 wide.
    const auto iconWidth = juce::jmin (juce::roundToInt (1.5f * h), area.getWidth());
    const auto iconBox = area.removeFromLeft (iconWidth);

    if (auto* image = lit ? onImage : offImage)
    {
        // Trimming 35 percent above and below leaves the middle 30 percent for the image, which is
        // 12 of 40 pixels.
        const auto band = percentOf (h, 35.0f);
        image->drawWithin (g, iconBox.toFloat().withTrimmedTop (band).withTrimmedBottom (band),
                           juce::RectanglePlacement::centred, 1.0f);
    }

    g.setColour (lit ? juce::Colours::white : grey);
    g.setFont (QVFonts::getSemiBoldFont (percentOf (h, 32.0f), 0.1f));
    g.drawText (label, area, juce::Justification::centredLeft, true);
}

void QVLibraryPanel::BrowserItem::itemSelectionChanged (bool isNowSelected)
{
    // Deselection is ignored, since the newly selected row does the work. Rows past favorites
    // stand for commands and have no folder to show.
    if (!isNowSelected || index > favorites)
        return;

    auto& library = owner.libraryManager;

    // A pack with no user preset would list nothing under User.
    if (index == user)
        if (const auto* pack = library.getPack (library.getBrowsing().getSelectedPackIndex()))
            if (std::none_of (pack->presets.begin(), pack->presets.end(),
                              [] (const juce::String& id) { return id.startsWith ("U"); }))
            {
                // An index of -1 selects no pack. This happens before the folder is set and the
                // list refreshed, so that the list is rebuilt from the final state of both.
                library.setSelectedPackIndex (-1);
                owner.packTiles->packsUpdated();
            }

    // The row's index is used directly as the folder id, so the numbering of the folder rows must
    // stay equal to FolderId.
    library.setBrowserFolder ((QVLibraryManager::FolderId)index);
    owner.presetList->refresh (true);
}

void QVLibraryPanel::BrowserItem::runCommand()
{
    if (index == importPack)
        owner.importPack();
    else if (index == createPack)
        owner.createPack();
}

QVLibraryPanel::BrowserItem::BrowserButton::BrowserButton (BrowserItem& row) : juce::Button ({}), item (row)
{
    onClick = [this] { item.runCommand(); };
}

void QVLibraryPanel::BrowserItem::BrowserButton::paintButton (juce::Graphics& g, bool, bool down)
{
    // The row keeps no press state of its own, so it is handed over at each paint. The repaint
    // after the release resets it.
    item.pressed = down;

    if (down)
        g.fillAll (pressedRow);

    item.paintItem (g, getWidth(), getHeight());
}

//==============================================================================
QVLibraryPanel::NavigatorHeader::NavigatorHeader (QVLibraryManager& library, int i)
    : juce::Button ({}), libraryManager (library), index (i)
{
    setOpaque (true);

    // Header 1, the packs header, shows by its cursor that it can be moved up and down. Header 0
    // belongs to the categories.
    if (index == 1)
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

juce::String QVLibraryPanel::NavigatorHeader::shortenPackName (const juce::String& name)
{
    // A name of 19 characters stays whole, while one of 20 or more becomes its first 18 and "..",
    // so the result is at most 20 long.
    return name.length() >= 20 ? name.substring (0, 18) + ".." : name;
}

bool QVLibraryPanel::NavigatorHeader::showsSelection() const
{
    // Category 0 means that no category filter is set.
    if (index == 0)
        return libraryManager.getBrowsing().getPresetFilterCategory() != 0;

    // The index may refer to no pack, as -1 does. Testing the pack and not the index keeps the
    // colour in line with getTitle.
    return libraryManager.getPack (libraryManager.getBrowsing().getSelectedPackIndex()) != nullptr;
}

juce::String QVLibraryPanel::NavigatorHeader::getTitle() const
{
    if (index == 0)
    {
        const auto category = libraryManager.getBrowsing().getPresetFilterCategory();
        return category != 0 ? "CATEGORIES: " + QVSoundTags::getLabel (category).toUpperCase()
                             : juce::String ("CATEGORIES");
    }

    if (const auto* pack = libraryManager.getPack (libraryManager.getBrowsing().getSelectedPackIndex()))
        return "PACKS: " + shortenPackName (pack->name.toUpperCase());

    return "PACKS";
}

void QVLibraryPanel::NavigatorHeader::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto h = (float)getHeight();
    g.fillAll (headerBackground);

    auto colour = showsSelection() ? activeFace : idleFace;
    if (highlighted)
        colour = colour.brighter (0.1f);

    const auto edge = percentOf (h, 2.0f);
    auto face = getLocalBounds().toFloat().reduced (juce::jmax (1.0f, edge), edge);
    // This cuts the strip off the face, so the order matters: every later use of face means the
    // part above the strip. At a height of 50 the edge is 1, the strip 2.5 and the remaining face
    // 45.5 high.
    const auto strip = face.removeFromBottom (juce::jmin (face.getHeight(), percentOf (h, 5.0f)));

    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.2f), 0.0f, strip.getY(),
                                             headerBackground, 0.0f, strip.getBottom(), false));
    g.fillRect (strip);
    g.setColour (colour);
    g.fillRect (face);

    g.setColour (grey);
    g.setFont (QVFonts::getSemiBoldFont (percentOf (face.getHeight(), 50.0f), 0.1f));
    g.drawText (getTitle(), getLocalBounds(), juce::Justification::centred, true);

    if (index != 1)
        return;

    if (auto* pointer = QVImages::getDrawable ("pointer_updown"))
    {
        const auto side = juce::jmin (face.getWidth(), face.getHeight());
        // The square sits at the right end of the face and loses 30 percent of the face height on
        // each side. On a face 40 high that leaves a pointer of 16 by 16.
        const auto square = juce::Rectangle<float> (face.getRight() - side, face.getY(), side, side)
                                .reduced (percentOf (face.getHeight(), 30.0f));
        pointer->drawWithin (g, square, juce::RectanglePlacement::centred, 1.0f);
    }
}

//==============================================================================
QVLibraryPanel::LibraryThumbnailViewport::LibraryThumbnailViewport()
    : juce::Viewport (juce::String()), dragScroller (this)
{
    // Drag scrolling is left to dragScroller, so the viewport's own is switched off.
    setScrollOnDragMode (ScrollOnDragMode::never);
}

QVLibraryPanel::LibraryThumbnailViewport::~LibraryThumbnailViewport() = default;

void QVLibraryPanel::LibraryThumbnailViewport::mouseDown (const juce::MouseEvent& e)
{
    juce::Viewport::mouseDown (e);

    auto* content = getViewedComponent();

    // Only a press on the view itself, below the content, which is then shorter than the view.
    if (content == nullptr || e.eventComponent != this || e.y < content->getBottom())
        return;

    auto* scroller = &dragScroller;

    // A press on the free space below the tiles clears the pack selection. Other kinds of content
    // have no such selection and fail the cast.
    if (auto* packs = dynamic_cast<QVPackThumbnailBox*> (content))
        packs->setSelectedIndex (true, -1);

    // Only touch drags the view, and the strip of the scroll bar at the right is left out so that
    // the bar keeps its own handling.
    if (QVTouchInput::isTouch (e) && e.x < getWidth() - getScrollBarThickness())
        scroller->beginDrag();
}

void QVLibraryPanel::LibraryThumbnailViewport::paintOverChildren (juce::Graphics& g)
{
    if (getVerticalScrollBar().isVisible())
        return;

    // With the scroll bar hidden, a slim rounded track is drawn at the right edge in its place.
    // For a bar thickness of 20 it is 7 wide with a corner radius of 3.5.
    const auto width = juce::jmin ((float)getWidth(), percentOf ((float)getScrollBarThickness(), 35.0f));
    g.setColour (idleFace);
    g.fillRoundedRectangle ((float)getWidth() - width, 0.0f, width, (float)getHeight(), width / 2.0f);
}
