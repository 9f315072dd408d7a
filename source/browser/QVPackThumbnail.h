#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "browser/QVLibraryThumbnail.h"
#include "controls/QVDrawableButton.h"
#include "controls/QVTextButton.h"
#include "library/QVLibraryManager.h"

// The tile of one pack: its icon (the grey logo without one), its name, a button that changes the icon
// and a "..." button for the pack menu. Presets dragged from the list join the pack when dropped here.
class QVPackThumbnail : public QVLibraryThumbnail, public juce::DragAndDropTarget
{
public:
    // The pack at packIndex of the library's list; the index holds until the grid rebuilds its tiles.
    QVPackThumbnail (kiln::ViewportDragScroller* dragScroller, juce::Image* sharedShadow,
                     QVLibraryManager& libraryManager, unsigned short packIndex);
    ~QVPackThumbnail() override;

    // The pack's icon at the size asked for, read from the pack at each call.
    static std::function<juce::Image (int, int)> makeIconSource (QVLibraryManager& library, short packIndex);

    // "Drums & Perc Vol 2 Deluxe" is shown as its first 16 characters and "..".
    static juce::String getShownName (const juce::String& packName);

    void mouseDown (const juce::MouseEvent& e) override;
    void resized() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    QVTextButton menuButton{ juce::Colours::transparentBlack };
    QVDrawableButton editButton{ juce::Colours::transparentBlack };

    unsigned short getPackIndex() const noexcept { return packIndex; }

private:
    QVLibraryManager& libraryManager;
    const unsigned short packIndex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVPackThumbnail)
};
