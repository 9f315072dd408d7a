/*
 * Shows one pack of the library as a tile with a menu and an edit button, and accepts presets
 * dropped on it. The tile keeps only the pack's index and looks the pack up at each use, so a pack
 * that has gone leaves an empty tile and no dangling pointer. Layout and painting run the base
 * class first and then add to the areas it worked out. Presses and drops can cause the grid to be
 * rebuilt, so both check that the tile still exists before they touch it again.
 */
#include "browser/QVPackThumbnail.h"

#include "kiln/Percent.h"
#include "library/QVBrowsingState.h"
#include "resources/QVImages.h"

using kiln::percentOf;

QVPackThumbnail::QVPackThumbnail (kiln::ViewportDragScroller* scroller, juce::Image* shadow,
                                  QVLibraryManager& library, unsigned short index)
    : QVLibraryThumbnail (scroller, shadow), libraryManager (library), packIndex (index)
{
    setComponentID ("pT");
    imageSource = makeIconSource (libraryManager, (short)packIndex);
    fontHeightPercent = 7.3f;

    menuButton.setButtonText ("...");
    menuButton.drawBody = false;
    menuButton.fontHeight = 85.0f;
    menuButton.justification = juce::Justification::centredTop;
    menuButton.textColour = juce::Colours::white;
    menuButton.textOnColour = juce::Colour (147, 149, 170);
    addAndMakeVisible (menuButton);

    editButton.setImages (QVImages::getDrawable ("edit_inactive"), nullptr,
                          QVImages::getDrawable ("edit_active"));
    editButton.drawBody = false;
    editButton.imageInset = 35;
    addAndMakeVisible (editButton);
}

QVPackThumbnail::~QVPackThumbnail() = default;

std::function<juce::Image (int, int)> QVPackThumbnail::makeIconSource (QVLibraryManager& library, short index)
{
    // The library is captured by reference and must outlive the returned function. The index is
    // looked up at each call, and a pack without an icon loader yields an invalid image.
    return [&library, index] (int width, int height)
    {
        const auto* pack = library.getPack (index);
        return pack != nullptr && pack->icon.loader ? pack->icon.loader (width, height) : juce::Image();
    };
}

juce::String QVPackThumbnail::getShownName (const juce::String& packName)
{
    // A name of 17 characters stays whole; one of 18 or more becomes its first 16 and two dots.
    return packName.length() > 17 ? packName.substring (0, 16) + ".." : packName;
}

void QVPackThumbnail::mouseDown (const juce::MouseEvent& e)
{
    const juce::Component::SafePointer<QVPackThumbnail> self (this);
    // The base class fires the click during the press, and its handler may delete this tile, hence
    // the check before menuButton is used.
    QVLibraryThumbnail::mouseDown (e);

    if (self != nullptr && e.mods.isRightButtonDown())
        menuButton.triggerClick();
}

void QVPackThumbnail::resized()
{
    QVLibraryThumbnail::resized();

    const auto H = (float)getHeight();
    const auto x = juce::roundToInt (textArea.getX());
    const auto width = juce::roundToInt (textArea.getRight()) - x;

    if (isTall)
    {
        // The menu button takes the strip from 83 to 98 percent of the height. At a height of 200
        // that is 166 to 196, and the text area is cut to end at 181, so the label keeps clear of
        // the button's lower half.
        const auto y = juce::roundToInt (0.83f * H);
        const auto height = juce::roundToInt (0.98f * H) - y;
        menuButton.setBounds (x, y, width, height);
        textArea.setBottom ((float)(y + height / 2));
    }
    else
    {
        const auto bottom = juce::roundToInt (textArea.getBottom());
        // On a wide tile the button is a fifth of the height at most, and no taller than the text
        // area. At a height of 104 it is 20 high and ends 10 above the bottom of the text.
        const auto height = juce::jmin (bottom - juce::roundToInt (textArea.getY()), (int)(0.2f * H));
        menuButton.setBounds (x, bottom - (int)(0.1f * H) - height, width, height);
    }

    // At a height of 200 the edit button is 46 square and starts 6 left of and above the picture,
    // overlapping its corner.
    const auto side = juce::roundToInt (0.17f * H + 0.06f * H);
    editButton.setBounds (juce::roundToInt (imageArea.getX() - 0.03f * H),
                          juce::roundToInt (imageArea.getY() - 0.03f * H), side, side);
}

void QVPackThumbnail::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    QVLibraryThumbnail::paintButton (g, highlighted, down);

    const auto* pack = libraryManager.getPack (packIndex);

    if (pack == nullptr)
        return;

    drawLabel (g, getShownName (pack->name));

    // Without a valid picture a dark rounded box with the grey logo fills its place.
    if (!cachedImage.isValid())
    {
        g.setColour (juce::Colour (28, 28, 35));
        g.fillRoundedRectangle (imageArea, percentOf (imageArea.getHeight(), 10.0f));

        if (auto* logo = QVImages::getDrawable ("tessellon_icon_grey"))
            logo->drawWithin (g, imageArea.reduced (percentOf (imageArea.getHeight(), 23.0f)),
                              juce::RectanglePlacement::centred, 1.0f);
    }
}

bool QVPackThumbnail::isInterestedInDragSource (const SourceDetails& details)
{
    // The selected pack refuses drops, so a preset cannot be dropped on the pack being browsed.
    if ((int)packIndex == (int)libraryManager.getBrowsing().getSelectedPackIndex())
        return false;

    // Only the first entry is tested, so a drag is accepted or refused as a whole.
    const auto* ids = details.description.getArray();
    return ids != nullptr && !ids->isEmpty() && ids->getFirst().toString().startsWith ("p");
}

void QVPackThumbnail::itemDragEnter (const SourceDetails&)
{
    dragOver = true;
    repaint();
}

void QVPackThumbnail::itemDragExit (const SourceDetails&)
{
    dragOver = false;
    repaint();
}

void QVPackThumbnail::itemDropped (const SourceDetails& details)
{
    // Adding a preset notifies the library's listeners, and the grid may rebuild its tiles meanwhile:
    // the ids and the pack's place are taken first.
    const juce::Component::SafePointer<QVPackThumbnail> self (this);
    auto& library = libraryManager;
    const auto target = (short)packIndex;

    if (const auto* ids = details.description.getArray())
        for (const auto& item : *ids)
        {
            // Drops the leading marker letter: "p42" gives the id "42", while a bare "p" gives an
            // empty id and is skipped.
            const auto presetId = item.toString().substring (1);

            // Presets of imported packs stay where they were installed.
            if (presetId.isNotEmpty() && !presetId.startsWith ("I"))
                library.addPresetToPack (presetId, target);
        }

    // Saved once after the whole drop, not once for each preset, and through the local reference
    // because this tile may be gone.
    library.saveContent();

    if (self != nullptr)
    {
        self->dragOver = false;
        self->repaint();
    }
}
