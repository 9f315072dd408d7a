#pragma once

#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "browser/QVLibraryThumbnail.h"
#include "kiln/DropShadow.h"
#include "library/QVLibraryManager.h"

// A grid of tiles, two to a row, that share one drop shadow drawn once per layout. The owner sizes it
// to its number of rows times the row height it wants; each row takes an equal share of that height.
class QVLibraryThumbnailBox : public juce::Component, public QVLibraryManager::Listener
{
public:
    QVLibraryThumbnailBox (QVLibraryManager& libraryManager, kiln::ViewportDragScroller* dragScroller);
    ~QVLibraryThumbnailBox() override;

    // Turns off every tile but the one at keepIndex (-1: every tile). With notify, each tile that was on
    // runs its click handler at once.
    void setSelectedIndex (bool notify, short keepIndex);

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    const std::vector<std::unique_ptr<QVLibraryThumbnail>>& getTiles() const noexcept { return tiles; }
    const juce::Image& getShadowImage() const noexcept { return shadowImage; }

protected:
    QVLibraryManager& libraryManager;
    kiln::ViewportDragScroller* dragScroller;
    std::vector<std::unique_ptr<QVLibraryThumbnail>> tiles;
    juce::Image shadowImage;
    kiln::DropShadow shadow{ juce::Colours::black.withAlpha (0.25f), 18, {} };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVLibraryThumbnailBox)
};
