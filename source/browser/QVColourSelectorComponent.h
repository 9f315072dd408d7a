#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include "controls/QVDrawableButton.h"
#include "controls/QVPlainButtonLAF.h"
#include "controls/QVTextButton.h"
#include "library/QVLibraryManager.h"

class QVManager;

// The chip colours of the browser's filter tags; an index outside the palette gives no colour at all.
struct QVColourPalette
{
    std::array<juce::Colour, 5> colours;

    juce::Colour operator[] (int index) const noexcept
    {
        return index >= 0 && index < (int)colours.size() ? colours[(size_t)index] : juce::Colour();
    }
};

inline const QVColourPalette colourPalette{ { juce::Colour (161, 77, 255), juce::Colour (255, 182, 77),
                                              juce::Colour (101, 91, 252), juce::Colour (255, 99, 112),
                                              juce::Colour (112, 207, 151) } };

// One colour of a pack as a row: its title, the colour as six hex digits to type, a swatch, a button
// that opens a colour picker in a call-out pointing at the swatch, and "Reset" to the built-in colour.
// Every change is live; CANCEL in the picker puts back the colour the row had when it opened.
class QVColourSelectorComponent : public juce::Component,
                                  public juce::ChangeListener,
                                  public QVLibraryManager::Listener
{
public:
    // The picker: the framework's colour selector with OK and CANCEL, starting at the row's colour.
    class QVColourPicker : public juce::Component, public juce::ChangeBroadcaster
    {
    public:
        class QVColourSelectorLAF : public juce::LookAndFeel_V4
        {
        public:
            // The value box of the selector's sliders: typed into, never turned by the wheel.
            class StepperSliderTextBox : public juce::Label
            {
            public:
                StepperSliderTextBox() : juce::Label ({}, {}) {}

                void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
                void paint (juce::Graphics& g) override;
                void resized() override;

            protected:
                juce::TextEditor* createEditorComponent() override;
            };

            juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;
            void fillTextEditorBackground (juce::Graphics& g, int width, int height,
                                           juce::TextEditor& editor) override;
            juce::Font getLabelFont (juce::Label& label) override;
            void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                   float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                   juce::Slider& slider) override;
            juce::Label* createSliderTextBox (juce::Slider& slider) override;
        };

        QVColourPicker (QVLibraryManager& library, juce::Colour startColour);
        ~QVColourPicker() override;

        void resized() override;

        QVColourSelectorLAF selectorLookAndFeel;
        QVPlainButtonLAF buttonLookAndFeel;
        juce::ColourSelector selector;
        juce::TextButton cancelButton{ "CANCEL" };
        juce::TextButton okButton{ "OK" };

    private:
        QVLibraryManager& library;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVColourPicker)
    };

    // The call-out's body: the picker's background with a thin outline and no shadow.
    class QVCallOutBoxLAF : public juce::LookAndFeel_V4
    {
    public:
        void drawCallOutBoxBackground (juce::CallOutBox& box, juce::Graphics& g, const juce::Path& path,
                                       juce::Image& cachedImage) override;
    };

    QVColourSelectorComponent (QVManager& manager, std::uint8_t destination, const juce::String& title);
    ~QVColourSelectorComponent() override;

    // Shows the colour; with notify, onColourChanged hears of it.
    void setColour (juce::Colour newColour, bool notify);
    using juce::Component::setColour;
    juce::Colour getColour() const noexcept { return colour; }

    // "ff0080" for an opaque colour: the framework's hex form without the alpha digits.
    static juce::String getHexText (juce::Colour c);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void colourPickerClosed (bool revert, std::uint8_t closedDestination) override;

    std::function<void (juce::Colour)> onColourChanged;

    const std::uint8_t destination;
    const juce::String title;

    QVTextButton resetButton{ juce::Colours::transparentBlack };
    QVTextButton swatchButton{ juce::Colours::transparentBlack };
    juce::TextEditor hexEditor;
    QVDrawableButton pickerButton{ juce::Colours::transparentBlack };

    // The picker while its call-out is open; null otherwise.
    QVColourPicker* getOpenPicker() const noexcept { return openPicker.getComponent(); }
    juce::CallOutBox* getOpenCallOut() const noexcept { return callOut.getComponent(); }

private:
    void showColourComponent();
    void stopListeningToPicker();

    QVManager& manager;
    QVLibraryManager& library;
    QVCallOutBoxLAF callOutLookAndFeel;
    juce::Colour colour;
    std::unique_ptr<QVColourPicker> picker;
    juce::Component::SafePointer<QVColourPicker> openPicker;
    juce::Component::SafePointer<juce::CallOutBox> callOut;
    std::function<void()> closeCallOut;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVColourSelectorComponent)
};
