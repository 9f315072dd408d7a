/*
 * Loads pack pictures through the framework's image cache and puts new icons and covers into the
 * library's image cache folder. A request made on the message thread becomes a job that decodes,
 * reserves a free file name and writes. The result then goes back to the message thread, where an
 * icon is matched to its library pack and a cover to the working copy by its number. A result
 * whose pack or copy has gone is deleted. Names are turned into files through one check, and old
 * icon files are removed only after a look at what the other packs show.
 */
#include "library/QVPackPictures.h"

#include <algorithm>
#include <mutex>

#include "core/QVManager.h"
#include "core/QVPopupController.h"
#include "kiln/DropShadow.h"
#include "library/QVLibraryIndex.h"
#include "library/QVPackArchive.h"
#include "library/QVPackEditing.h"

namespace
{
// Picks the free name for a new picture and creates it empty, in one step for the whole process, so
// two picture jobs never choose the same name.
juce::File reserveFreeFile (const juce::File& wanted)
{
    // Choosing a name and creating the file have to happen under one lock: between the two steps a
    // second job would still see the name as free.
    static std::mutex mutex;
    const std::scoped_lock sl (mutex);

    // The wanted file itself when nothing has that name, else a numbered one: with "img.png"
    // taken, the next is "img (2).png".
    auto file = wanted.getNonexistentSibling();

    if (!file.create())
        return {};

    return file;
}

// Where a picture named after the user's file goes in the image cache: a name that would lead out of
// the folder ("~", "~user", "..") gives way to the plain one, as does no name.
juce::File pictureFileIn (const juce::File& folder, const juce::String& name)
{
    return QVPackPictures::getFileInFolder (folder, name).value_or (folder.getChildFile ("img.png"));
}

bool writePng (const juce::File& target, const juce::Image& image)
{
    // The stream opens an existing file at its end, so the target has to be empty, as
    // reserveFreeFile leaves it.
    juce::FileOutputStream out (target, 32768);

    if (!out.openedOk())
        return false;

    juce::PNGImageFormat png;

    if (!png.writeImageToStream (image, out))
        return false;

    // Output is buffered, so a full disk may show only once the buffer is flushed; the status is
    // read after that.
    out.flush();
    return out.getStatus().wasOk();
}
} // namespace

//==============================================================================
juce::Image loadPackImage (const juce::File& file, const char* key, int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};

    // The key keeps different renderings of one file apart. Only the file name goes into the hash,
    // not the folder or the size, which is why the size of a hit is checked next.
    const auto hash = (file.getFileName() + key).hashCode64();
    const auto cached = juce::ImageCache::getFromHashCode (hash);

    if (cached.isValid())
    {
        // A hit is returned at its own size when its width is between half and twice the wanted
        // one: for a width of 100, anything from 50 to 200. Height is not compared, so callers
        // must not count on exact dimensions.
        const auto ratio = (double)cached.getWidth() / (double)width;

        if (ratio >= 0.5 && ratio <= 2.0)
            return cached;
    }

    // A few kilobytes of picture can state a size that would take gigabytes to decode.
    if (!QVPackArchive::isAcceptablePicture (file))
        return {};

    const auto loaded = juce::ImageFileFormat::loadFrom (file);

    if (!loaded.isValid())
        return {};

    // Stretched to exactly width by height; the proportions of the picture are not kept.
    auto scaled = loaded.rescaled (width, height, juce::Graphics::mediumResamplingQuality);
    juce::ImageCache::addImageToCache (scaled, hash);
    return scaled;
}

juce::Image loadBlurredPackImage (const juce::File& file, int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};

    const auto hash = (file.getFileName() + "blurred").hashCode64();
    const auto cached = juce::ImageCache::getFromHashCode (hash);

    if (cached.isValid())
    {
        const auto ratio = (double)cached.getWidth() / (double)width;

        if (ratio >= 0.5 && ratio <= 2.0)
            return cached;
    }

    // Goes through the "cover" entry, so the sharp cover is cached as well and a later request for
    // it need not decode the file again.
    const auto cover = loadPackImage (file, "cover", width, height);

    if (!cover.isValid())
        return {};

    // An Image is a shared handle to its pixels. Without a copy of its own, the blur would also
    // change the sharp cover held in the cache.
    auto blurred = cover.createCopy();
    kiln::DropShadow::blur (blurred, 20);
    juce::ImageCache::addImageToCache (blurred, hash);
    return blurred;
}

//==============================================================================
QVPackPictures::QVPackPictures (QVLibraryManager& l, QVManager& m, kiln::ListenerList<Listener>& list)
    : library (l), manager (m), listeners (list)
{
}

QVPackPictures::~QVPackPictures() = default;

//==============================================================================
std::optional<juce::File> QVPackPictures::getFileInFolder (const juce::File& folder,
                                                           const juce::String& fileName)
{
    if (fileName.isEmpty() || fileName == "." || fileName == ".." || fileName.containsAnyOf ("/\\"))
        return std::nullopt;

    const auto file = folder.getChildFile (fileName);

    // Catches names without a slash that the framework still takes as absolute, such as "~" or, on
    // Windows, one starting with a drive letter: getChildFile then ignores the folder.
    if (file.getParentDirectory() != folder)
        return std::nullopt;

    return file;
}

std::optional<juce::File> QVPackPictures::getImageCacheFile (const juce::String& fileName) const
{
    return getFileInFolder (library.getIndex().getImageCacheFolder(), fileName);
}

bool QVPackPictures::isPictureUsedByOtherPack (const Pack* except, const juce::String& fileName) const
{
    // Packs are told apart by address, so `except` must be the very object to leave out; a copy of
    // it counts as another pack. An empty name would match every pack that lacks an icon or a
    // cover, so callers rule it out first.
    const auto uses = [&] (const Pack* pack)
    {
        return pack != nullptr && pack != except &&
               (pack->icon.file == fileName || pack->cover.file == fileName);
    };

    const auto& packs = library.getIndex().getPacks();

    return uses (library.getPackEditing().getCachedPack()) ||
           std::any_of (packs.begin(), packs.end(), [&] (const auto& p) { return uses (p.get()); });
}

void QVPackPictures::deletePictureUnlessShown (const Pack* except, const juce::String& fileName) const
{
    // getImageCacheFile comes first because it turns away empty names and names that lead out of
    // the folder, before anything is looked up or deleted.
    if (const auto file = getImageCacheFile (fileName);
        file.has_value() && file->existsAsFile() && !isPictureUsedByOtherPack (except, fileName))
        file->deleteFile();
}

//==============================================================================
// Scales a picture to fit the icon square and writes it as PNG into the image cache.
class QVPackPictures::PackIconJob : public QVLibraryManager::Job
{
public:
    // Everything the job needs from the manager is taken here, so that runJob on the pool does not
    // touch the index or its packs.
    PackIconJob (QVLibraryManager& manager, const Pack* forPack, juce::String forName, juce::File source,
                 juce::Image picture)
        : Job (QVLibraryManager::iconJobName, manager), pack (forPack), packName (std::move (forName)),
          file (std::move (source)), image (std::move (picture)),
          folder (manager.getIndex().getImageCacheFolder()), weakOwner (manager.getWeakReference())
    {
    }

    JobStatus runJob() override
    {
        // A valid image takes precedence; the file is decoded only without one.
        const auto picture = image.isValid() ? image : juce::ImageFileFormat::loadFrom (file);
        const auto written = picture.isValid() ? write (picture) : juce::File();

        if (shouldExit())
        {
            // Stopped by the manager on its way out: nobody will show this icon.
            written.deleteFile();
            return jobHasFinished;
        }

        // Packs and popups belong to the message thread. The lambda holds copies, not the job, and
        // tests the weak reference there because the manager may have gone in the meantime.
        juce::MessageManager::callAsync (
            [weak = weakOwner, p = pack, name = packName, written]
            {
                if (weak == nullptr)
                    written.deleteFile();
                else if (written == juce::File())
                    weak->getPictures().manager.getPopupController().addPopupMessage (
                        QVPopupType::imageLoadFailed, {}, {}, nullptr);
                else
                    weak->getPictures().applyPackIcon (p, name, written);
            });

        return jobHasFinished;
    }

private:
    juce::File write (const juce::Image& picture) const
    {
        // The smaller factor makes the longer side equal packIconSize: a 400 by 200 picture
        // becomes packIconSize wide and half as high. Smaller pictures are enlarged.
        const auto scale = std::min (QVLibraryManager::packIconSize / (float)picture.getHeight(),
                                     QVLibraryManager::packIconSize / (float)picture.getWidth());
        const auto baseName = file.getFileNameWithoutExtension();
        const auto target =
            reserveFreeFile (pictureFileIn (folder, baseName.isEmpty() ? juce::String() : baseName + ".png"));

        if (target == juce::File())
            return {};

        // At least one pixel each way, since the short side of a very long, thin strip could round
        // to zero.
        const auto scaled =
            picture.rescaled (std::max (1, juce::roundToInt ((float)picture.getWidth() * scale)),
                              std::max (1, juce::roundToInt ((float)picture.getHeight() * scale)),
                              juce::Graphics::mediumResamplingQuality);

        // A file that could not be written stays behind, empty or cut short, like any failed save.
        return writePng (target, scaled) ? target : juce::File();
    }

    // Kept only to be compared with the packs in the list later; the pack may be gone by then, so
    // it must not be dereferenced.
    const Pack* const pack;
    const juce::String packName;
    const juce::File file;
    const juce::Image image;
    const juce::File folder;
    const juce::WeakReference<QVLibraryManager> weakOwner;
};

// Puts a new cover into the image cache: the chosen file copied as it is, or the image as PNG.
class QVPackPictures::PackCoverJob : public QVLibraryManager::Job
{
public:
    PackCoverJob (QVLibraryManager& manager, std::uint64_t forCopy, juce::File source, juce::Image picture)
        : Job ({}, manager), copyNumber (forCopy), file (std::move (source)), image (std::move (picture)),
          folder (manager.getIndex().getImageCacheFolder()), weakOwner (manager.getWeakReference())
    {
    }

    JobStatus runJob() override
    {
        // Decoded even when the file will be copied unchanged, so that a file that is no readable
        // picture ends the job before a name is reserved.
        const auto picture = image.isValid() ? image : juce::ImageFileFormat::loadFrom (file);

        if (!picture.isValid())
            return jobHasFinished;

        // A copied file keeps its name and extension; an image without a file gets the plain name.
        const auto fromFile = file.existsAsFile();
        const auto target =
            reserveFreeFile (pictureFileIn (folder, fromFile ? file.getFileName() : juce::String()));

        if (target == juce::File())
            return jobHasFinished;

        const auto written = (fromFile && copy (target)) || writePng (target, picture);

        if (shouldExit() || !written)
        {
            // The reserved name already exists on disk, so giving up here has to remove it.
            target.deleteFile();
            return jobHasFinished;
        }

        juce::MessageManager::callAsync (
            [weak = weakOwner, number = copyNumber, target]
            {
                if (weak != nullptr)
                    weak->getPackEditing().applyCachedPackCover (number, target);
                else
                    target.deleteFile();
            });

        return jobHasFinished;
    }

private:
    bool copy (const juce::File& target) const
    {
        juce::FileInputStream in (file);
        juce::FileOutputStream out (target, 32768);

        if (!in.openedOk() || !out.openedOk())
            return false;

        const auto size = in.getTotalLength();

        // -1 copies up to the end of the source; comparing the count with its length reveals a
        // copy cut short.
        if (out.writeFromInputStream (in, -1) != size)
            return false;

        out.flush();
        return out.getStatus().wasOk();
    }

    // A number rather than a pointer: a cover made for copy 3 that finishes while copy 4 is open
    // is recognised as late and deleted.
    const std::uint64_t copyNumber;
    const juce::File file;
    const juce::Image image;
    const juce::File folder;
    const juce::WeakReference<QVLibraryManager> weakOwner;
};

void QVPackPictures::setPackIconImage (short packIndex, const juce::File& file, const juce::Image& image)
{
    const auto* pack = library.getIndex().getPack (packIndex);

    if (pack == nullptr)
        return;

    if (file.existsAsFile() || image.isValid())
    {
        // Returns before the icon exists; the index is changed and saved later, in applyPackIcon.
        library.addJob (std::make_unique<PackIconJob> (library, pack, pack->name, file, image));
        return;
    }

    // Has to come before the icon is cleared, while the pack still names its file. The pack itself
    // is excepted, or its own use would keep the file.
    deletePictureUnlessShown (pack, pack->icon.file);
    library.getIndex().clearPackIcon (packIndex);
    listeners.call (&Listener::packIconChanged, packIndex);
    library.getIndex().saveContent();
}

void QVPackPictures::applyPackIcon (const Pack* pack, const juce::String& name, const juce::File& written)
{
    // The pack is found again by its place in memory and its name: a list read anew may reuse the place.
    const auto& packs = library.getIndex().getPacks();
    // `pack` is only compared, never followed, and the name is read from the pack in the list.
    const auto found = std::find_if (packs.begin(), packs.end(),
                                     [&] (const auto& p) { return p.get() == pack && p->name == name; });

    // The pack went while its icon was made.
    if (found == packs.end())
    {
        written.deleteFile();
        return;
    }

    const auto& target = **found;
    const auto packIndex = (short)(found - packs.begin());

    // Packs made as copies of one another share their pictures: the old file goes only with its last user.
    if (const auto old = getImageCacheFile (target.icon.file);
        old.has_value() && old->existsAsFile() && *old != written &&
        !isPictureUsedByOtherPack (&target, target.icon.file))
        old->deleteFile();

    // Follows the removal of the old file because `target` is the pack in the list itself, and its
    // icon name was needed until here.
    library.getIndex().setPackIcon (packIndex, written);
    listeners.call (&Listener::packIconChanged, packIndex);
    library.getIndex().saveContent();
}

void QVPackPictures::setCachedPackCoverImage (const juce::File& file, const juce::Image& image)
{
    auto* copy = library.getPackEditing().getCachedPack();

    if (copy == nullptr)
        return;

    if (file.existsAsFile() || image.isValid())
    {
        library.addJob (
            std::make_unique<PackCoverJob> (library, library.getPackEditing().getCopyNumber(), file, image));
        return;
    }

    // Only the working copy loses its cover here. The file stays, as the library pack may still
    // show it until the edit is applied or dropped.
    copy->cover = copy->blurredCover = {};
    library.getPackEditing().cachedPackUpdated();
}
