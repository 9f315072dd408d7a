#pragma once

#include <array>
#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

// The card with the product and its version, a short help text, six links and the credits. The editor
// shows it over the main area while the info overlay is open and closes it from the card's own click,
// which a link never reaches: links are children that take their own clicks.
class QVInfoPanel : public juce::Button
{
public:
    // A link: an icon over a caption; the icon changes and the caption dims while the mouse is over it.
    class QVHyperlinkButton : public juce::Button
    {
    public:
        QVHyperlinkButton (const juce::String& text, const juce::URL& url, juce::Drawable* image,
                           juce::Drawable* hoverImage);

        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

        // Opens the page; a link without an address does nothing.
        using juce::Button::clicked;
        void clicked() override;

        const juce::String& getText() const noexcept { return text; }
        const juce::URL& getUrl() const noexcept { return url; }

        // What opens a page: the system's web browser (xdg-open on Linux) unless replaced.
        std::function<void (const juce::URL&)> openPage = [] (const juce::URL& page)
        { page.launchInDefaultBrowser(); };

    private:
        juce::String text;
        juce::URL url;
        juce::Drawable* image;
        juce::Drawable* hoverImage;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVHyperlinkButton)
    };

    struct Link
    {
        const char* caption;
        const char* icon;
        const char* hoverIcon;
        const char* address;
    };

    static constexpr int numLinks = 6;

    // The links in the order they are shown.
    static const std::array<Link, numLinks> links;

    static constexpr const char* productName = "Tessellon";

    // The notice line carries the year given, this year unless told (a picture of the card made for
    // comparison must not change with the calendar).
    explicit QVInfoPanel (int noticeYear = juce::Time::getCurrentTime().getYear());
    ~QVInfoPanel() override;

    QVHyperlinkButton& getLink (int index) const { return *linkButtons[(size_t)index]; }

    // The texts of the card, top to bottom, below the title.
    juce::String getNoticeLine() const;
    static juce::String getHelpText();

    // Where the two parts of the title start: the name, then " VERSION " and the version, both centred
    // together on the card.
    juce::Rectangle<float> getTitleNameArea() const;
    juce::Rectangle<float> getTitleVersionArea() const;

    void resized() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    static const char* const reverbCredit;
    static const char* const teamCredit;

private:
    juce::Font getTextFont (float percentOfHeight) const;

    int noticeYear;
    std::array<std::unique_ptr<QVHyperlinkButton>, numLinks> linkButtons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVInfoPanel)
};
