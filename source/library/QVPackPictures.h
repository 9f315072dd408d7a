#pragma once

#include <optional>

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include "kiln/ListenerList.h"
#include "library/QVLibraryManager.h"

class QVManager;

// The packs' pictures in the library's image cache folder: a library pack's icon and the working copy's
// cover made from a file or an image, the mapping from a picture's name to its file, and whether a
// picture is still shown. Packs made as copies of one another share their pictures, so a file goes only
// with its last user.
//
// Files are read, scaled and written on the pool as jobs of the library manager; the pack takes the new
// picture on the message thread, if it is still there. It holds no state of its own: the packs and the
// image cache folder belong to the index, the working copy to the pack editing. Message thread, unless
// said otherwise.
class QVPackPictures
{
public:
    using Pack = QVLibraryManager::Pack;
    using Listener = QVLibraryManager::Listener;

    QVPackPictures (QVLibraryManager& library, QVManager& manager, kiln::ListenerList<Listener>& listeners);
    ~QVPackPictures();

    // Gives a library pack a new icon, from the file or, when it is valid, the image: scaled to fit
    // packIconSize and written as PNG. Neither usable: the icon is removed. Saves the index.
    void setPackIconImage (short packIndex, const juce::File& file, const juce::Image& image);

    // Gives the working copy a new cover: the file copied unchanged, else the image written as PNG.
    // Neither usable: the cover is removed.
    void setCachedPackCoverImage (const juce::File& file, const juce::Image& image);

    // The picture of that name in the image cache folder; none unless the name is a bare file name
    // (pack elements come from archives). Every mapping from a picture name to a file goes through here.
    std::optional<juce::File> getImageCacheFile (const juce::String& fileName) const;
    static std::optional<juce::File> getFileInFolder (const juce::File& folder, const juce::String& fileName);

    // Whether a pack other than `except`, the working copy included, shows the picture.
    bool isPictureUsedByOtherPack (const Pack* except, const juce::String& fileName) const;

    // Deletes the picture from the image cache unless a pack other than `except` shows it.
    void deletePictureUnlessShown (const Pack* except, const juce::String& fileName) const;

private:
    class PackIconJob;
    class PackCoverJob;

    // A new icon written for the pack that was at that place in memory under that name: the pack takes
    // it if it is still there, otherwise the file goes.
    void applyPackIcon (const Pack* pack, const juce::String& name, const juce::File& written);

    QVLibraryManager& library;
    QVManager& manager;
    kiln::ListenerList<Listener>& listeners;

    JUCE_DECLARE_NON_COPYABLE (QVPackPictures)
};

// The pack pictures, decoded once per size class and shared through the framework's image cache.
juce::Image loadPackImage (const juce::File& file, const char* key, int width, int height);
juce::Image loadBlurredPackImage (const juce::File& file, int width, int height);
