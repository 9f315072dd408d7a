/*
 * Places the tiles two to a row, clears their selection and renders the one shadow image they
 * share. The layout has to run before the shadow is drawn, because the shadow takes its size and
 * shape from the first tile once that tile is placed. Clearing the selection with notification
 * runs click handlers in the middle of the work, so code around it avoids relying on state those
 * handlers can change.
 */
#include "browser/QVLibraryThumbnailBox.h"

#include "browser/QVTouchInput.h"
#include "kiln/Percent.h"
#include "kiln/ViewportDragScroller.h"

using kiln::percentOf;
using kiln::truncatedPercentOf;

QVLibraryThumbnailBox::QVLibraryThumbnailBox (QVLibraryManager& library, kiln::ViewportDragScroller* scroller)
    : libraryManager (library), dragScroller (scroller)
{
    setOpaque (true);
    libraryManager.addListener (this);
}

QVLibraryThumbnailBox::~QVLibraryThumbnailBox()
{
    libraryManager.removeListener (this);
    // Members are destroyed in reverse order of declaration, so shadowImage would go before the
    // tiles; clearing here ends the tiles while the image still exists.
    tiles.clear();
}

void QVLibraryThumbnailBox::setSelectedIndex (bool notify, short keepIndex)
{
    // A click handler run from here may rebuild the tiles: each is checked before it is touched.
    std::vector<juce::Component::SafePointer<QVLibraryThumbnail>> current;
    for (const auto& tile : tiles)
        current.emplace_back (tile.get());

    for (size_t i = 0; i < current.size(); ++i)
        if ((int)i != (int)keepIndex && current[i] != nullptr)
            current[i]->setToggleState (false,
                                        notify ? juce::sendNotificationSync : juce::dontSendNotification);
}

void QVLibraryThumbnailBox::mouseDown (const juce::MouseEvent& e)
{
    // Copied first so that nothing after the click handlers reads a member of this box.
    auto* scroller = dragScroller;
    setSelectedIndex (true, -1);

    if (scroller != nullptr && QVTouchInput::isTouch (e))
        scroller->beginDrag();
}

void QVLibraryThumbnailBox::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (28, 28, 35));
}

void QVLibraryThumbnailBox::resized()
{
    const auto W = (float)getWidth();

    juce::FlexBox flex;
    flex.flexDirection = juce::FlexBox::Direction::row;
    flex.flexWrap = juce::FlexBox::Wrap::wrap;
    flex.alignContent = juce::FlexBox::AlignContent::stretch;
    flex.alignItems = juce::FlexBox::AlignItems::stretch;
    flex.justifyContent = juce::FlexBox::JustifyContent::flexStart;

    // At a width of 500 a tile is 240 wide: two fit into the 490 between the margins, a third
    // wraps.
    for (const auto& tile : tiles)
        flex.items.add (juce::FlexItem (*tile).withWidth (percentOf (W, 48.0f)));

    const auto side = truncatedPercentOf (W, 1.0f);
    flex.performLayout (getLocalBounds().withTrimmedLeft (side).withTrimmedRight (side));

    shadowImage = {};

    if (tiles.empty())
        return;

    const auto& first = *tiles.front();

    if (first.getWidth() <= 0 || first.getHeight() <= 0)
        return;

    const auto h = (float)first.getHeight();
    shadowImage = juce::Image (juce::Image::ARGB, first.getWidth(), first.getHeight(), true);
    juce::Path path;
    path.addRoundedRectangle (first.imageArea.expanded (percentOf (h, 2.0f)), percentOf (h, 5.0f));
    juce::Graphics g (shadowImage);
    shadow.drawForPath (g, path);
}
