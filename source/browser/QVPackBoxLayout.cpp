// Where the pack box puts its children and what it draws around them.

#include "browser/QVPackBox.h"

#include "kiln/Percent.h"
#include "resources/QVFonts.h"

using kiln::percentOf;
using kiln::truncatedPercentOf;

namespace
{
const juce::Colour greyText (147, 149, 170);

void setEditorFont (juce::TextEditor& editor, float height)
{
    const auto font = QVFonts::getSemiBoldFont (height, 0.1f);
    // setFont() affects only text entered later; the text already in the editor needs the second
    // call.
    editor.setFont (font);
    editor.applyFontToAllText (font);
}

// A text drawn on one line, ending in an ellipsis when it is too long; line breaks read as spaces.
void drawLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
               juce::Justification justification)
{
    g.drawText (text.replaceCharacters ("\r\n", "  "), area, justification, true);
}
} // namespace

// Derives every vertical measure from expandedHeight instead of the current height, so the
// children keep their places while the box is collapsed and its lower part is cut off. The numbers
// below follow a width of 612 and an expandedHeight of 812.
void QVPackBox::resized()
{
    const auto W = (float)getWidth();
    const auto H = (float)juce::jmax (0, expandedHeight);

    // The margin is 30 on each side, which leaves a content width of 552.
    const auto m = truncatedPercentOf (W, 5.0f);
    const auto cx = m;
    const auto cw = juce::jmax (0, getWidth() - 2 * m);

    // A quarter of the full height, here 203. showMode() uses it as the collapsed height, and the
    // header below has to fit into it.
    collapsedHeight = juce::roundToInt (0.25f * H);

    const auto t = truncatedPercentOf (H, 2.0f);
    const auto u = truncatedPercentOf (H, 0.4f);
    const auto r = truncatedPercentOf (H, 4.5f);
    const auto g1 = truncatedPercentOf (H, 1.0f);
    const auto g4 = truncatedPercentOf (H, 4.0f);
    const auto g7 = truncatedPercentOf (H, 7.0f);

    const auto hb = juce::jmax (0, collapsedHeight - t);

    // EDIT is 99 wide and ends at the right margin, so it starts at 483. CANCEL, SAVE and Remove
    // borrow its width.
    const auto ew = juce::jmin (cw, truncatedPercentOf ((float)cw, 18.0f));
    editButton.setBounds (cx + cw - ew, 2 * t, ew, g7);

    auto column = juce::Rectangle<int> (cx, t, juce::jmax (0, cw - ew), hb);
    // Takes a strip off the top of the column, never more than is left, so a small box gives empty
    // strips and no negative heights.
    const auto cut = [&column] (int height)
    { return column.removeFromTop (juce::jmin (height, column.getHeight())); };

    // Of the column's 187, the author strip takes 40 and the name strip 48, and the description
    // gets the remaining 99. Each editor is then 3 shorter at top and bottom.
    authorEditor.setBounds (cut (truncatedPercentOf (H, 5.0f)).reduced (0, u));
    setEditorFont (authorEditor, percentOf (H, 2.6f));
    nameEditor.setBounds (cut (truncatedPercentOf (H, 6.0f)).reduced (0, u));
    setEditorFont (nameEditor, percentOf (H, 3.3f));
    descriptionEditor.setBounds (column.reduced (0, u));
    setEditorFont (descriptionEditor, percentOf (H, 2.5f));

    const auto n = nameEditor.getBounds();
    // The dice lies over the right end of the name editor. An editor 42 high gives 50, and with 3
    // added on each side the button is 56 by 48.
    const auto d = juce::jmin (n.getWidth(), truncatedPercentOf ((float)n.getHeight(), 120.0f));
    diceButton.setBounds (n.getRight() - d - u, n.getY() - u, d + 2 * u, n.getHeight() + 2 * u);

    // The expanded part begins at 16 + 187 + 32 = 235, below the collapsed height, and has 577
    // left to give out.
    const auto ly = t + hb + g4;
    const auto lx = cx + truncatedPercentOf (W, 1.0f);
    const auto lw = juce::jmax (0, cw - truncatedPercentOf (W, 1.0f));
    auto y = ly;
    auto left = juce::jmax (0, (int)H - ly);

    // Hands out the next strip from the top and moves y on. A call whose result is ignored makes a
    // gap. Once the space runs out, later strips get height 0.
    const auto piece = [&] (int height)
    {
        const auto row = juce::jmax (0, juce::jmin (height, left));
        const auto top = y;
        left -= row;
        y += row;
        return std::pair{ top, row };
    };

    const auto [coverY, coverH] = piece (r);
    coverSearchButton.setBounds (lx + truncatedPercentOf ((float)lw, 23.0f), coverY,
                                 truncatedPercentOf ((float)lw, 16.0f), coverH);
    const auto removeWidth = juce::jmin (ew, lw);
    coverRemoveButton.setBounds (lx + lw - removeWidth, coverY, removeWidth, coverH);
    // This wider gap leaves room for the size note that paint() draws below the cover row.
    piece (g7);

    const auto row = [&] (juce::Component& component)
    {
        const auto [top, height] = piece (r);
        component.setBounds (lx, top, lw, height);
    };

    row (*colourSelectors[QVColourPanelTop]);
    piece (g1);
    row (*colourSelectors[QVColourPanelBottom]);
    piece (g1);
    const auto [opacityY, opacityH] = piece (r);
    opacitySlider.setBounds (lx + truncatedPercentOf ((float)lw, 23.0f), opacityY,
                             truncatedPercentOf ((float)lw, 16.0f), opacityH);
    piece (g4);
    row (*colourSelectors[QVColourButton]);
    piece (g4);

    // Relies on the four layer destinations being consecutive values. The last row ends at 719
    // here, above the buttons at 739.
    for (int i = QVColourLayer0; i <= QVColourLayer3; ++i)
    {
        row (*colourSelectors[(size_t)i]);
        piece (g1);
    }

    // The buttons are placed from the bottom, not from the strips: 795 less EDIT's height of 56
    // gives 739.
    const auto saveY = truncatedPercentOf (H, 98.0f) - editButton.getHeight();
    saveButton.setBounds (editButton.getX(), saveY, editButton.getWidth(), editButton.getHeight());
    cancelButton.setBounds (truncatedPercentOf (W, 60.0f), saveY, editButton.getWidth(),
                            editButton.getHeight());
}

void QVPackBox::paint (juce::Graphics& g)
{
    const auto W = (float)getWidth();
    // Text sizes follow a row as it was laid out, so resized() must have run: a row of 36 gives
    // labels 18 high.
    const auto rowHeight = (float)colourSelectors[QVColourPanelTop]->getHeight();
    const auto search = coverSearchButton.getBounds();
    const auto x6 = truncatedPercentOf (W, 6.0f);

    g.fillAll (juce::Colour (28, 28, 35));

    g.setColour (juce::Colours::white);
    g.setFont (QVFonts::getSemiBoldFont (percentOf (rowHeight, 50.0f), 0.1f));
    const auto label = [&] (const juce::String& text, juce::Rectangle<int> box)
    {
        // The label's area runs from the left margin to the right edge of its box, but the text is
        // aligned left and so stands in front of the box. A scale of 1.0 keeps long text from
        // being squeezed.
        g.drawFittedText (text,
                          juce::Rectangle<int>::leftTopRightBottom (
                              x6, box.getY(), juce::jmax (x6, box.getRight()), box.getBottom()),
                          juce::Justification::centredLeft, 1, 1.0f);
    };
    label ("Cover Image", search);
    label ("Panel Opacity", opacitySlider.getBounds());

    g.setColour (greyText);

    if (const auto* pack = library->getCachedPack())
    {
        // The file name goes between the two cover buttons. With Search at 161 and 87 wide, and
        // Remove at 483, it runs from 265 to 471; if the gap closes, the width becomes 0.
        const auto a = search.getX() + truncatedPercentOf ((float)search.getWidth(), 120.0f);
        const auto b = coverRemoveButton.getX() - truncatedPercentOf (W, 2.0f);
        g.drawFittedText (pack->cover.file,
                          juce::Rectangle<int> (juce::jmin (a, b), search.getY(), juce::jmax (0, b - a),
                                                search.getHeight()),
                          juce::Justification::centredLeft, 1, 1.0f);
    }

    g.setFont (QVFonts::getLightFont (percentOf (rowHeight, 45.0f), 0.1f));
    g.drawFittedText (
        "*Minimum recommended size: 1024px X 768px. Aspect ratio: 4:3.",
        juce::Rectangle<int> (x6, search.getY() + truncatedPercentOf ((float)search.getHeight(), 105.0f),
                              juce::jmax (0, getWidth() - x6), search.getHeight()),
        juce::Justification::centredLeft, 1, 1.0f);
}

// Draws over the children so that prompts appear on top of empty editors. When no edit is open the
// editors are hidden, but their bounds still place the selected pack's texts.
void QVPackBox::paintOverChildren (juce::Graphics& g)
{
    const auto H = (float)juce::jmax (0, expandedHeight);
    const auto o = truncatedPercentOf ((float)getWidth(), 1.0f);

    if (editMode)
    {
        g.setFont (QVFonts::getSemiBoldFont (percentOf (H, 2.5f), 0.1f));
        g.setColour (greyText);

        // Tests the raw text, so a name of spaces hides the prompt although SAVE stays disabled.
        if (nameEditor.isEmpty())
            drawLine (g, "Enter pack name before saving", nameEditor.getBounds().translated (o, 0),
                      juce::Justification::centredLeft);

        if (authorEditor.isEmpty())
            drawLine (g, "Your name", authorEditor.getBounds().translated (o, 0),
                      juce::Justification::centredLeft);

        if (descriptionEditor.isEmpty())
            drawLine (g, "Short description goes here", descriptionEditor.getBounds().translated (o, o),
                      juce::Justification::topLeft);

        return;
    }

    const auto* pack = getSelectedPack();

    if (pack == nullptr)
        return;

    g.setFont (QVFonts::getSemiBoldFont (percentOf (H, 2.6f), 0.1f));
    g.setColour (greyText);
    drawLine (g, pack->author, authorEditor.getBounds().translated (o, 0), juce::Justification::centredLeft);
    drawLine (g, pack->desc, descriptionEditor.getBounds().translated (o, o), juce::Justification::topLeft);

    g.setFont (QVFonts::getSemiBoldFont (percentOf (H, 3.3f), 0.1f));
    g.setColour (juce::Colours::white);
    drawLine (g, pack->name, nameEditor.getBounds().translated (o, 0), juce::Justification::centredLeft);
}
