#include "library/QVLibraryManager.h"

#include "core/QVManager.h"
#include "editor/QVEditorState.h"
#include "kiln/DropShadow.h"
#include "kiln/ThreadPool.h"
#include "library/QVPopupController.h"

namespace
{
juce::File getProductFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Corvantis")
        .getChildFile ("Tessellon");
}

// Writes a finished index document. It owns everything it needs, so a manager that goes away while the
// job waits leaves nothing dangling.
class SaveContentJob : public juce::ThreadPoolJob
{
public:
    SaveContentJob (juce::File target, juce::String text)
        : juce::ThreadPoolJob (QVLibraryManager::saveJobName), file (std::move (target)),
          content (std::move (text))
    {
    }

    JobStatus runJob() override
    {
        if (!file.getParentDirectory().createDirectory())
            return jobHasFinished;

        // The old index stays until the new one is completely written.
        juce::TemporaryFile temporary (file);

        if (temporary.getFile().replaceWithText (content, false, false, nullptr))
            temporary.overwriteTargetFileWithTemporary();

        return jobHasFinished;
    }

private:
    const juce::File file;
    const juce::String content;
};

juce::String colourToText (juce::Colour colour)
{
    return juce::String::toHexString ((juce::int64)colour.getARGB());
}
} // namespace

//==============================================================================
QVLibraryManager::Pack::Pack()
{
    for (int i = 0; i < numColourDestinations; ++i)
        colours[(size_t)i] = getDefaultColour (i);
}

juce::Colour QVLibraryManager::Pack::getDefaultColour (int destination)
{
    static const std::array<juce::Colour, numColourDestinations> defaults{
        juce::Colour (255, 99, 112), juce::Colour (255, 180, 107), juce::Colour (112, 207, 151),
        juce::Colour (101, 97, 252), juce::Colour (67, 65, 83),    juce::Colour (50, 49, 62),
        juce::Colour (37, 37, 47)
    };

    if (destination < 0 || destination >= numColourDestinations)
        return juce::Colours::white;

    return defaults[(size_t)destination];
}

void QVLibraryManager::Pack::loadFromXml (const juce::XmlElement* element, const juce::File& imageFolder)
{
    if (element == nullptr)
        return;

    name = element->getStringAttribute ("name");
    author = element->getStringAttribute ("author");
    desc = element->getStringAttribute ("desc");
    sfolder = element->getStringAttribute ("sfolder", name);

    if (imageFolder.isDirectory())
    {
        icon.file = element->getStringAttribute ("icon");
        const auto iconFile = imageFolder.getChildFile (icon.file);

        if (icon.file.isNotEmpty() && iconFile.existsAsFile())
            icon.loader = [iconFile] (int w, int h) { return loadPackImage (iconFile, "icon", w, h); };
        else
            icon = {};

        cover.file = element->getStringAttribute ("cover");
        const auto coverFile = imageFolder.getChildFile (cover.file);

        if (cover.file.isNotEmpty() && coverFile.existsAsFile())
        {
            cover.loader = [coverFile] (int w, int h) { return loadPackImage (coverFile, "cover", w, h); };
            blurredCover.file = cover.file;
            blurredCover.loader = [coverFile] (int w, int h)
            { return loadBlurredPackImage (coverFile, w, h); };
        }
        else
        {
            cover = {};
            blurredCover = {};
        }
    }

    static const char* const colourNames[numColourDestinations] = { "c0",       "c1",        "c2",
                                                                    "c3",       "c_gradtop", "c_gradbtm",
                                                                    "c_btnback" };

    for (int i = 0; i < numColourDestinations; ++i)
        colours[(size_t)i] = juce::Colour::fromString (element->getStringAttribute (colourNames[i], "0"));

    panelAlpha = (float)element->getDoubleAttribute ("panel_alpha", 0.0);
}

void QVLibraryManager::Pack::saveToXml (juce::XmlElement* element) const
{
    if (element == nullptr)
        return;

    element->setAttribute ("name", name);
    element->setAttribute ("author", author);
    element->setAttribute ("desc", desc);
    element->setAttribute ("sfolder", sfolder);
    element->setAttribute ("icon", icon.file);
    element->setAttribute ("cover", cover.file);
    element->setAttribute ("c0", colourToText (colours[0]));
    element->setAttribute ("c1", colourToText (colours[1]));
    element->setAttribute ("c2", colourToText (colours[2]));
    element->setAttribute ("c3", colourToText (colours[3]));
    element->setAttribute ("c_gradtop", colourToText (colours[4]));
    element->setAttribute ("c_gradbtm", colourToText (colours[5]));
    element->setAttribute ("c_btnback", colourToText (colours[6]));
    element->setAttribute ("panel_alpha", (double)panelAlpha);
}

//==============================================================================
juce::Image loadPackImage (const juce::File& file, const char* key, int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};

    const auto hash = (file.getFileName() + key).hashCode64();
    const auto cached = juce::ImageCache::getFromHashCode (hash);

    if (cached.isValid())
    {
        const auto ratio = (double)cached.getWidth() / (double)width;

        if (ratio >= 0.5 && ratio <= 2.0)
            return cached;
    }

    const auto loaded = juce::ImageFileFormat::loadFrom (file);

    if (!loaded.isValid())
        return {};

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

    const auto cover = loadPackImage (file, "cover", width, height);

    if (!cover.isValid())
        return {};

    auto blurred = cover.createCopy();
    kiln::DropShadow::blur (blurred, 20);
    juce::ImageCache::addImageToCache (blurred, hash);
    return blurred;
}

//==============================================================================
QVLibraryManager::QVLibraryManager (QVManager& m)
    : libraryPath (getStandardFolders()[0]), manager (m),
      userPresetsFolder (getStandardFolders()[1].getChildFile ("User")),
      importedPresetsFolder (getStandardFolders()[1].getChildFile ("Imported")),
      imageCacheFolder (getStandardFolders()[1].getChildFile ("ImageCache")),
      libraryFile (getStandardFolders()[1].getChildFile ("library.qvx"))
{
    // Only reads: a host that merely creates the instrument leaves no trace on disk.
    loadContent();
}

QVLibraryManager::~QVLibraryManager() = default;

const std::array<juce::File, 4>& QVLibraryManager::getStandardFolders()
{
    static const std::array<juce::File, 4> folders{
        juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
            .getChildFile ("Corvantis")
            .getChildFile ("Tessellon"),
        getProductFolder().getChildFile ("Presets"),
        getProductFolder().getChildFile ("Groups"),
        getProductFolder().getChildFile ("Patterns"),
    };

    return folders;
}

//==============================================================================
bool QVLibraryManager::ensureFolders()
{
    for (const auto* folder : { &userPresetsFolder, &importedPresetsFolder, &imageCacheFolder })
    {
        if (!folder->createDirectory())
        {
            if (!folderFailureReported.exchange (true))
            {
                manager.getPopupController().addPopupMessage (QVPopupType::presetSystemFailed, {}, {},
                                                              nullptr);
            }

            return false;
        }
    }

    const auto importedSamples = getImportedSamplesFolder();

    if (!importedSamples.isDirectory())
        importedSamples.createDirectory(); // the import and move report their own failures

    return true;
}

void QVLibraryManager::setLibraryPath (kiln::File location)
{
    const auto target = location.getLocalFile();

    if (target == libraryPath.getLocalFile() || !target.exists())
        return;

    const auto text = "Old sample library location:\r\n" + libraryPath.getFullPathName() +
                      "\r\n\r\nNew sample library location:\r\n" + target.getFullPathName();

    manager.getPopupController().addPopupMessage (
        QVPopupType::transferLibrary, text,
        [this, target] (int result)
        {
            if (result == QVPopupController::resultNo)
                return;

            // The imports go there after the move; without that folder the library cannot work there.
            const auto importedSamples = target.getChildFile ("Imported Samples");

            if (!importedSamples.isDirectory() && !importedSamples.createDirectory())
                manager.getPopupController().addPopupMessage (QVPopupType::libraryLocationFailed, {}, {},
                                                              nullptr);
        },
        nullptr);
}

juce::File QVLibraryManager::getImportedSamplesFolder() const
{
    return libraryPath.getLocalFile().getChildFile ("Imported Samples");
}

void QVLibraryManager::loadContent()
{
    const juce::ScopedLock sl (lock);

    userPresets.clear();

    for (const auto& file : userPresetsFolder.findChildFiles (juce::File::findFiles, false,
                                                              juce::String ("*") + presetExtension))
        userPresets.insert ("U" + file.getFileNameWithoutExtension());

    const auto root = juce::XmlDocument::parse (libraryFile);

    if (root == nullptr || !root->hasTagName (libraryRootTag))
        return;

    const auto path = root->getStringAttribute ("path");
    libraryPath =
        kiln::File (juce::File::isAbsolutePath (path) ? juce::File (path) : getStandardFolders()[0]);

    favorites.clear();

    if (const auto* favoriteList = root->getChildByName ("Favorite"))
        for (const auto* favorite : favoriteList->getChildIterator())
            favorites.insert (favorite->getAllSubText());

    packs.clear();

    if (const auto* packList = root->getChildByName ("Packs"))
    {
        for (const auto* element : packList->getChildIterator())
        {
            auto pack = std::make_unique<Pack>();
            pack->loadFromXml (element, imageCacheFolder);

            for (const auto* entry : element->getChildIterator())
            {
                const auto id = entry->getAllSubText();

                if (const auto file = getPresetFile (id); file.has_value() && file->existsAsFile())
                    pack->presets.insert (id);
            }

            packs.push_back (std::move (pack));
        }
    }
}

std::unique_ptr<juce::XmlElement> QVLibraryManager::createIndexDocument() const
{
    auto root = std::make_unique<juce::XmlElement> (juce::String ("Corvantis.Tessellon") + "_PresetLibrary");
    root->setAttribute ("v", QVManager::formatVersion);
    root->setAttribute ("pv", QVManager::productVersion);

    if (libraryPath.getLocalFile() != getStandardFolders()[0])
        root->setAttribute ("path", libraryPath.getFullPathName());

    auto* favoriteList = root->createNewChildElement ("Favorite");

    for (const auto& favorite : favorites)
        favoriteList->createNewChildElement ("F")->addTextElement (favorite);

    auto* packList = root->createNewChildElement ("Packs");

    for (const auto& pack : packs)
    {
        auto* element = packList->createNewChildElement ("Pack");
        pack->saveToXml (element);

        for (const auto& id : pack->presets)
            element->createNewChildElement ("P")->addTextElement (id);
    }

    return root;
}

void QVLibraryManager::saveContent()
{
    // The first write of library content is where the library's folders come into being.
    ensureFolders();

    // The document is built here, under the lock, so the job never reads content that is changing.
    juce::String text;
    {
        const juce::ScopedLock sl (lock);
        text = createIndexDocument()->toString();
    }

    auto& pool = manager.getThreadPool();

    // At most one write is pending, and writes never overlap.
    if (pool.getNumJobs() > 0)
        pool.removeJobsWithName (saveJobName);

    pool.addJob (new SaveContentJob (libraryFile, text), true);
}

//==============================================================================
std::optional<juce::File> QVLibraryManager::getPresetFile (const juce::String& presetId) const
{
    if (presetId.isEmpty())
        return std::nullopt;

    const auto& folder = presetId.startsWith ("U") ? userPresetsFolder : importedPresetsFolder;
    const auto relative = presetId.substring (1) + presetExtension;

    // Identifiers come with packs and host states: one that would lead out of its folder names nothing.
    if (juce::File::isAbsolutePath (relative) || relative.startsWith ("~"))
        return std::nullopt;

    for (const auto& element : juce::StringArray::fromTokens (relative, "/\\", {}))
        if (element == "..")
            return std::nullopt;

    const auto file = folder.getChildFile (relative);

    if (!file.isAChildOf (folder))
        return std::nullopt;

    return file;
}

juce::String QVLibraryManager::getPresetDisplayName (const juce::String& presetId)
{
    if (presetId.startsWith ("I"))
        return presetId.containsChar ('/') ? presetId.fromLastOccurrenceOf ("/", false, false) : presetId;

    return presetId.substring (1);
}

short QVLibraryManager::findPackIndexOfPreset (const juce::String& presetId) const
{
    for (size_t i = 0; i < packs.size(); ++i)
        if (packs[i]->presets.count (presetId) > 0)
            return (short)i;

    return -1;
}

QVLibraryManager::Tags QVLibraryManager::readTags (const juce::XmlElement& root)
{
    Tags tags{};

    for (int i = 0; i < 3; ++i)
        tags[(size_t)i] = (std::uint8_t) (root.getIntAttribute ("t" + juce::String (i), 0) & 0xff);

    return tags;
}

void QVLibraryManager::loadPreset (const juce::String& presetId)
{
    std::unique_ptr<juce::XmlElement> root;

    if (const auto file = getPresetFile (presetId))
        root = juce::XmlDocument::parse (*file);

    if (root == nullptr || !root->hasTagName (presetRootTag))
    {
        manager.getPopupController().addPopupMessage (QVPopupType::loadPresetFailed,
                                                      getPresetDisplayName (presetId), {}, nullptr);
        return;
    }

    // A preset of a newer format is refused by the state reader, which says so; the preset loaded
    // before stays the loaded one.
    if (!manager.loadState (root.get(), QVManager::presetMode))
        return;

    loadedPreset = presetId;
    loadedPresetTags = readTags (*root);
    listeners.call ([this] (Listener& l) { l.loadedPresetChanged (loadedPreset); });

    const auto packIndex = selectedPackIndex >= 0 ? selectedPackIndex : findPackIndexOfPreset (presetId);

    if (packIndex != loadedPresetPackIndex)
    {
        loadedPresetPackIndex = packIndex;
        listeners.call (&Listener::currentPackChanged);
    }
}

void QVLibraryManager::setLoadedPreset (const juce::String& presetId)
{
    if (presetId == loadedPreset)
        return;

    std::unique_ptr<juce::XmlElement> header;

    if (const auto file = getPresetFile (presetId))
        header = juce::XmlDocument (*file).getDocumentElement (true);

    if (header != nullptr && header->hasTagName (presetRootTag))
    {
        loadedPresetTags = readTags (*header);
        loadedPresetPackIndex = findPackIndexOfPreset (presetId);
    }
    else
    {
        loadedPresetTags = {};
        loadedPresetPackIndex = -1;
    }

    loadedPreset = presetId;
    listeners.call ([this] (Listener& l) { l.loadedPresetChanged (loadedPreset); });
    listeners.call (&Listener::currentPackChanged);
}

//==============================================================================
void QVLibraryManager::setBrowserFolder (FolderId folder)
{
    if (folder == browserFolder)
        return;

    browserFolder = folder;
    listeners.call (&Listener::browserFolderChanged);
}

void QVLibraryManager::setSelectedPackIndex (std::int16_t index)
{
    if (index == selectedPackIndex)
        return;

    selectedPackIndex = index;
    listeners.call (&Listener::selectedPackChanged);
}

void QVLibraryManager::setPresetFilterCategory (std::uint8_t category)
{
    if (category == presetFilterCategory)
        return;

    presetFilterCategory = category;
    listeners.call (&Listener::presetFilterChanged);
}

void QVLibraryManager::setPresetFilterTags (const Tags& tags)
{
    if (tags == presetFilterTags)
        return;

    presetFilterTags = tags;
    listeners.call (&Listener::presetFilterChanged);
}

void QVLibraryManager::setPresetFilterWildcard (const juce::String& text)
{
    if (text == presetFilterWildcard)
        return;

    presetFilterWildcard = text;
    listeners.call (&Listener::presetFilterChanged);
}

void QVLibraryManager::setFavorite (const juce::String& presetId, bool favorite)
{
    if (isFavorite (presetId) == favorite)
        return;

    {
        const juce::ScopedLock sl (lock);

        if (favorite)
            favorites.insert (presetId);
        else
            favorites.erase (presetId);
    }

    listeners.call (&Listener::favoritesChanged);
    saveContent();
}

bool QVLibraryManager::isFavorite (const juce::String& presetId) const
{
    return favorites.count (presetId) > 0;
}

void QVLibraryManager::closeColourPicker (bool revert)
{
    listeners.call ([this, revert] (Listener& l) { l.colourPickerClosed (revert, colourPickerDestination); });
}

//==============================================================================
const QVLibraryManager::Pack* QVLibraryManager::getPack (int index) const
{
    return index >= 0 && index < (int)packs.size() ? packs[(size_t)index].get() : nullptr;
}

bool QVLibraryManager::isSelectedPackCurrent() const
{
    return selectedPackIndex >= 0 && (loadedPreset.isEmpty() || manager.getEditorState().isLibraryVisible());
}

const QVLibraryManager::Pack* QVLibraryManager::getCurrentPack() const
{
    if (cachedPack != nullptr)
        return cachedPack.get();

    return getPack (isSelectedPackCurrent() ? selectedPackIndex : loadedPresetPackIndex);
}

juce::Colour QVLibraryManager::getColour (int destination) const
{
    if (destination < 0 || destination >= numColourDestinations)
        return juce::Colours::white;

    if (const auto* pack = getCurrentPack())
        return pack->colours[(size_t)destination];

    return Pack::getDefaultColour (destination);
}
