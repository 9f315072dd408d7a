/*
 * Shows a name field with save, dice and close buttons in a box centred over the page. The dice
 * fills in a random phrase, and save passes the text to the arps manager, which reports whether it
 * was stored. The panel does not hide itself: closing, by button or after a successful save, goes
 * through the manager's setShowSaveArpPanel. Painting, hit testing and layout share getBoxBounds,
 * so a change to the box's proportions affects all three.
 */
#include "panels/QVSaveArpPatternPanel.h"

#include "controls/QVFileNameFilter.h"
#include "core/QVPopupController.h"
#include "performance/QVArpsManager.h"
#include "resources/QVFonts.h"
#include "resources/QVImages.h"
#include "resources/QVResources.h"

QVSaveArpPatternPanel::QVSaveArpPatternPanel (QVArpsManager& a, QVPopupController& p) : arps (a), popups (p)
{
    nameEditor.setMultiLine (false);
    nameEditor.setJustification (juce::Justification::centredLeft);
    nameEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    nameEditor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    nameEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    nameEditor.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    nameEditor.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xFF9395AA));
    nameEditor.setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    // The true hands the filter to the editor, which deletes it.
    nameEditor.setInputFilter (new QVFileNameFilter(), true);
    // Return has an empty handler, so pressing it does not save.
    nameEditor.onReturnKey = [] {};

    saveButton.setButtonText ("SAVE");
    saveButton.insetX = saveButton.insetY = 0.0f;
    saveButton.cornerSize = saveButton.downCornerSize = 20.0f;
    saveButton.bodyColour = juce::Colour (0xFF434153);
    saveButton.textOnColour = juce::Colour (0xFF4DF69B);
    saveButton.bodyDownColour = juce::Colour (0xFF195549);
    saveButton.textColour = juce::Colours::white;

    diceButton.setImages (QVImages::getDrawable ("dice_off"), nullptr, QVImages::getDrawable ("dice_on"));
    diceButton.drawBody = false;
    diceButton.imageInset = 29;

    closeButton.setImages (QVImages::getDrawable ("close_panel"), nullptr, QVImages::getDrawable ("close"));
    closeButton.drawBody = false;
    closeButton.imageInset = 42;

    saveButton.onClick = [this] { save(); };
    diceButton.onClick = [this]
    {
        nameEditor.clear();
        nameEditor.setText (QVResources::getRandomPhrase(), false);
    };
    closeButton.onClick = [this] { arps.setShowSaveArpPanel (false); };

    addAndMakeVisible (nameEditor);
    addAndMakeVisible (saveButton);
    addAndMakeVisible (diceButton);
    addAndMakeVisible (closeButton);
}

void QVSaveArpPatternPanel::setName (const juce::String& name)
{
    nameEditor.setText (name, true);
}

void QVSaveArpPatternPanel::save()
{
    // A refused name (a factory pattern's, or none) or a failed write keeps the panel open with the
    // text, and says so.
    const auto name = nameEditor.getText();
    if (arps.savePattern (name))
        arps.setShowSaveArpPanel (false);
    else
        popups.addPopupMessage (QVPopupType::savePatternFailed, name, {}, nullptr);
}

// 40 % of the width and 35 % of the height, centred. A panel of 1000 x 800 gives a box of 400 x
// 280 at (300, 260).
juce::Rectangle<int> QVSaveArpPatternPanel::getBoxBounds() const noexcept
{
    const auto w = (int)(0.4f * (float)getWidth());
    const auto h = (int)(0.35f * (float)getHeight());
    return getLocalBounds().withSizeKeepingCentre (w, h);
}

// The lowest 15 % of the box is not drawn and lets clicks through: a box 280 high at y = 260 takes
// rows 260 to 497. JUCE asks the parent before its children, so a button placed outside this area
// would get no clicks either. The share must match the 0.85 in paint.
bool QVSaveArpPatternPanel::hitTest (int x, int y)
{
    const auto box = getBoxBounds();
    const auto drawnHeight = box.getHeight() - (int)(0.15f * (float)box.getHeight());
    return x >= box.getX() && x < box.getRight() && y >= box.getY() && y < box.getY() + drawnHeight;
}

void QVSaveArpPatternPanel::paint (juce::Graphics& g)
{
    const auto box = getBoxBounds().toFloat();
    const auto bh = box.getHeight();
    const auto corner = 0.035f * bh;
    const auto drawn = box.withHeight (0.85f * bh);

    juce::Path path;
    path.addRoundedRectangle (drawn, corner);
    // The shadow goes first so that the body covers its inner part.
    shadow.drawForPath (g, path);

    g.setColour (juce::Colour (0xFF373645));
    g.fillRoundedRectangle (drawn, corner);
    g.setColour (juce::Colour (0xFF25252F));
    // The editor's own background and outlines are transparent; this rounded field behind it is
    // what shows.
    g.fillRoundedRectangle (nameEditor.getBounds().toFloat(), corner);

    g.setColour (juce::Colours::white);
    g.setFont (QVFonts::getSemiBoldFont (0.0735f * bh, 0.1f));
    g.drawText ("SAVE NEW PATTERN",
                juce::Rectangle<float> (box.getX(), 1.02401f * bh, box.getWidth(), 0.0735f * bh),
                juce::Justification::centred, false);
}

// Mixes two bases: the name field and save button take their size from the box but their y from
// the whole panel. For 1000 x 800 both are 346 x 41 at x = 327, with the name field at y = 344.
void QVSaveArpPatternPanel::resized()
{
    const auto W = (float)getWidth();
    const auto H = (float)getHeight();
    const auto box = getBoxBounds();
    const auto bh = (float)box.getHeight();
    const auto c = (int)(0.865f * (float)box.getWidth());
    const auto d = box.getX() + (box.getWidth() - c) / 2;
    const auto f = (int)(0.147f * bh);

    const auto closeSide = (int)(0.109065f * H);
    closeButton.setBounds ((int)(0.652989f * W), (int)(0.315608f * H), closeSide, closeSide);
    saveButton.setBounds (d, (int)(0.514585f * H), c, f);
    nameEditor.setBounds (d, (int)(0.430538f * H), c, f);
    // Needs the name field's new bounds, so it comes after them. The square ends flush with the
    // field's right edge and shares its row: x = 673 - 41 = 632, y = 344 in the same example.
    diceButton.setBounds (nameEditor.getRight() - f, (int)(1.2299f * bh), f, f);

    // The font follows the field's height, so it is set again on each resize, and for text already
    // entered as well.
    nameEditor.applyFontToAllText (QVFonts::getSemiBoldFont (0.5177f * (float)nameEditor.getHeight(), 0.1f));
    nameEditor.setIndents ((int)(0.04112f * (float)nameEditor.getWidth()), 0);
}
