/*
 * Keeps the library's preset-name filter equal to the text of one field. The constructor loads the
 * filter already stored; after that each edit runs through textChanged(), which stores the text
 * and shows or hides the clear button. The clear button takes the same path, since it only empties
 * the editor. Font and indents depend on the size, so they are set in resized().
 */
#include "browser/QVSearchBox.h"

#include "controls/QVFileNameFilter.h"
#include "core/QVManager.h"
#include "library/QVBrowsingState.h"
#include "library/QVLibraryManager.h"
#include "kiln/Percent.h"
#include "resources/QVFonts.h"
#include "resources/QVImages.h"

using kiln::percentOf;
using kiln::truncatedPercentOf;

namespace
{
const juce::Colour boxColour (37, 37, 47);
const juce::Colour fieldColour (29, 29, 38);
const juce::Colour grey (147, 149, 170);
} // namespace

QVSearchBox::QVSearchBox (QVManager& m)
    : manager (m), libraryManager (m.getLibraryManager()), editor (std::make_unique<juce::TextEditor>()),
      clearButton (std::make_unique<QVDrawableButton> (juce::Colours::transparentBlack))
{
    // An opaque component must cover its whole area, which the fillAll() in paint() does.
    setOpaque (true);

    editor->setJustification (juce::Justification::centredLeft);
    editor->setBorder (juce::BorderSize<int> (0));
    // The editor lies partly over the magnifier that paint() draws beneath it, so a solid
    // background would cover part of the icon.
    editor->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor->setColour (juce::TextEditor::textColourId, juce::Colours::white);
    editor->setColour (juce::TextEditor::highlightColourId, grey);
    editor->setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    editor->setInputFilter (new QVFileNameFilter (" -_()"), true);
    // Restored without a notification, so loading the filter does not write it back to the
    // library; the button's visibility is therefore set by hand below.
    editor->setText (libraryManager.getBrowsing().getPresetFilterWildcard(), false);
    editor->onTextChange = [this] { textChanged(); };
    addAndMakeVisible (*editor);

    clearButton->setImages (QVImages::getDrawable ("close_panel"), nullptr,
                            QVImages::getDrawable ("close_down"));
    clearButton->bodyColour = juce::Colours::transparentBlack;
    clearButton->bodyDownColour = juce::Colours::transparentBlack;
    clearButton->imageInset = 40;
    // The true asks for a change notification, without which the library would keep the old filter
    // and this button would stay visible.
    clearButton->onClick = [this] { editor->setText ({}, true); };
    addChildComponent (*clearButton);
    clearButton->setVisible (editor->getText().isNotEmpty());
}

QVSearchBox::~QVSearchBox() = default;

void QVSearchBox::textChanged()
{
    libraryManager.setPresetFilterWildcard (editor->getText());
    clearButton->setVisible (editor->getText().isNotEmpty());
}

void QVSearchBox::paint (juce::Graphics& g)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();

    g.fillAll (boxColour);
    g.setColour (fieldColour);
    g.fillRoundedRectangle (getLocalBounds().toFloat().reduced (percentOf (w, 2.4f), percentOf (h, 16.0f)),
                            percentOf (h, 10.0f));

    if (auto* magnify = QVImages::getDrawable ("magnify"))
        magnify->drawWithin (g, { 0.35f * h, 0.35f * h, 0.3f * h, 0.3f * h },
                             juce::RectanglePlacement::centred, 1.0f);
}

void QVSearchBox::resized()
{
    const auto h = getHeight();
    const auto side = juce::jmin (h, getWidth());
    // A box narrower than it is high gives the button its whole width, so x never goes below 0.
    clearButton->setBounds (getWidth() - side, 0, side, h);

    // At 300 by 40 the button starts at 260 and the editor covers 18 to 260. The limit keeps the
    // editor's width from going negative in a very narrow box.
    const auto left = juce::jmin ((int)(0.45f * (float)h), clearButton->getX());
    editor->setBounds (left, 0, clearButton->getX() - left, h);
    editor->applyFontToAllText (QVFonts::getSemiBoldFont (0.31f * (float)editor->getHeight(), 0.1f));
    editor->setIndents (truncatedPercentOf ((float)getWidth(), 8.1f), 0);
}
