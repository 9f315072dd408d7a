/*
 * Keeps the sorted list of arpeggiator patterns, built-in ones read from embedded resources and
 * user ones from files in a folder, plus the name of the pattern last loaded or saved for each
 * layer. Loading finds the list entry by name, parses its XML and hands it to the shown layer's
 * engine and those linked to it; saving has the shown engine write its XML and moves that into the
 * folder. The shown engine is fetched from the owner at each use by the current panel's index.
 * State is changed before the listeners are called, so they can read the new values back.
 */
#include "performance/QVArpsManager.h"

#include <algorithm>

#include "kiln/XmlReader.h"
#include "performance/QVArpEngine.h"
#include "resources/QVBinaryResources.h"

namespace
{
constexpr std::array<const char*, QVArpsManager::numFactoryPatterns> factoryPatternNames{
    "Analog Clock",    "Analog Ladder",  "Binary Blossom",  "Chromatic Drift", "Floating Glass",
    "Grid Runner",     "Horizon Move",   "Neon Cascade",    "Pixel Bounce",    "Polysix Bounce",
    "Pulse Runner",    "Razor Stabs",    "Retro Sequencer", "Skywave Spiral",  "Starlit Sequencer",
    "Synthwave Glide", "Trigger Bounce", "Triplet Drive",   "Turbo Runner",    "Voltage Jump"
};

// "Analog Clock" is embedded as "Analog_Clock_tlpat": the file name with spaces and the dot as "_".
juce::String resourceNameOf (const juce::String& patternName)
{
    // replaceCharacters pairs its two strings by position, so both must keep the same length.
    return (patternName + QVArpsManager::patternExtension).replaceCharacters (" .", "__");
}
} // namespace

bool QVArpsManager::PatternInfo::operator<(const PatternInfo& other) const
{
    // Built-in patterns come before user ones. Within a group digits compare as numbers and case
    // is ignored, so "Lead 2" comes before "lead 10".
    if (isFactory != other.isFactory)
        return isFactory;

    return name.compareNatural (other.name, false) < 0;
}

QVArpsManager::QVArpsManager (Owner& ownerToUse, const juce::File& folder)
    : patternsFolder (folder), owner (ownerToUse)
{
    // Filled at once because lookups and the factory-name check search this list, not the name
    // table.
    refreshPatterns();
}

QVArpsManager::~QVArpsManager() = default;

juce::File QVArpsManager::getDefaultPatternsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Corvantis")
        .getChildFile ("Tessellon")
        .getChildFile ("Patterns");
}

const std::array<const char*, QVArpsManager::numFactoryPatterns>& QVArpsManager::getFactoryPatternNames()
{
    return factoryPatternNames;
}

//==============================================================================
void QVArpsManager::refreshPatterns()
{
    // Rebuilt from nothing, which picks up files added or deleted meanwhile and brings back
    // entries that a failed load erased. Pointers from findPattern do not survive this.
    patterns.clear();

    for (const auto* name : factoryPatternNames)
        patterns.insert ({ name, resourceNameOf (name), true });

    for (const auto& file :
         patternsFolder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + patternExtension))
    {
        const auto name = file.getFileNameWithoutExtension();
        // A user pattern has no resource, so its name fills that field; readPattern finds the file
        // by name.
        patterns.insert ({ name, name, false });
    }
}

// The match is case-sensitive and gives null for an unlisted name. The pointer refers into the
// list and dies with its entry.
const QVArpsManager::PatternInfo* QVArpsManager::findPattern (const juce::String& name) const
{
    const auto found = std::find_if (patterns.begin(), patterns.end(),
                                     [&] (const PatternInfo& info) { return info.name == name; });
    return found != patterns.end() ? &*found : nullptr;
}

void QVArpsManager::erasePatterns (const juce::String& name)
{
    std::erase_if (patterns, [&] (const PatternInfo& info) { return info.name == name; });
}

bool QVArpsManager::isFactoryName (const juce::String& name) const
{
    return std::any_of (patterns.begin(), patterns.end(),
                        [&] (const PatternInfo& info) { return info.isFactory && info.name == name; });
}

std::optional<juce::File> QVArpsManager::getUserPatternFile (const juce::String& name) const
{
    // Names reach this from the folder listing and the save panel; one that names a path elsewhere
    // (separators, a leading "~") must not read, write or delete outside the Patterns folder.
    if (name.isEmpty() || name.containsAnyOf ("/\\"))
        return std::nullopt;

    // Joined as text because getChildFile would take a name starting with "~" as an absolute path
    // on macOS and Linux.
    const juce::File file (patternsFolder.getFullPathName() + juce::File::getSeparatorString() + name +
                           patternExtension);

    if (file.getParentDirectory() != patternsFolder)
        return std::nullopt;

    return file;
}

std::unique_ptr<juce::XmlElement> QVArpsManager::readPattern (const PatternInfo& info) const
{
    if (info.isFactory)
    {
        int size = 0;
        const auto* data = QVBinaryResources::getArpPattern (info.resourceName.toRawUTF8(), size);

        if (data == nullptr || size <= 0)
            return nullptr;

        return kiln::XmlReader::parse (data, (size_t)size);
    }

    if (const auto file = getUserPatternFile (info.name))
        return kiln::XmlReader::parseFile (*file);

    return nullptr;
}

QVArpEngine& QVArpsManager::getCurrentArpEngine()
{
    return owner.getArpEngineOfCurrentState ((int)currentArpEnginePanel);
}

const juce::String& QVArpsManager::getLoadedPattern (int layerIndex) const
{
    jassert (layerIndex >= 0 && layerIndex < (int)loadedPatterns.size());
    // Release builds clamp a bad index, so -1 reads the first layer's name.
    return loadedPatterns[(size_t)juce::jlimit (0, (int)loadedPatterns.size() - 1, layerIndex)];
}

//==============================================================================
bool QVArpsManager::loadPattern (const juce::String& name)
{
    // An empty name forgets the shown layer's pattern name but leaves its steps as they are.
    if (name.isEmpty())
    {
        shownLoadedPattern().clear();
        listeners.call (&Listener::loadedPatternChanged);
        return false;
    }

    std::unique_ptr<juce::XmlElement> document;

    if (const auto* info = findPattern (name))
        document = readPattern (*info);

    // An unlisted name also ends here, since document is still null. The root tag is tested before
    // an engine is touched, so a failed load keeps the current steps.
    if (document == nullptr || !document->getTagName().equalsIgnoreCase (patternTag))
    {
        shownLoadedPattern().clear();
        listeners.call (&Listener::loadedPatternChanged);
        owner.addPopupMessage (loadPatternFailedPopup, name);
        erasePatterns (name);
        return false;
    }

    // One parsed document serves all the engines visited, and each records the name under its own
    // layer. With layers 1 and 3 linked and layer 1 shown, entries 0 and 2 get the name.
    getCurrentArpEngine().forEachLinkedEngine (
        [&] (QVArpEngine& engine)
        {
            engine.loadFromXml (document.get(), true);

            const int index = engine.getLayerIndex();
            if (index >= 0 && index < (int)loadedPatterns.size())
                loadedPatterns[(size_t)index] = name;
        });

    listeners.call (&Listener::loadedPatternChanged);
    return true;
}

bool QVArpsManager::savePattern (const juce::String& name)
{
    if (isFactoryName (name))
        return false;

    const auto file = getUserPatternFile (name);
    if (!file)
        return false;

    juce::XmlElement root (patternTag);
    root.setAttribute ("v", 1);
    root.setAttribute ("pv", "1.3.6");
    getCurrentArpEngine().writeToXml (&root, true);

    // createDirectory also succeeds when the folder already exists, so it can run on each save.
    if (!patternsFolder.createDirectory())
        return false;

    // Written beside the old file and then moved over it, so a failed write leaves the old pattern
    // intact. The temporary name is no ".tlpat", so a crash mid-write never lists a broken pattern.
    {
        // TemporaryFile deletes its file when it goes out of scope, so the early returns below
        // leave no partial file behind.
        const juce::TemporaryFile temp (
            *file, patternsFolder.getNonexistentChildFile (".saving " + name, ".tmp", false));

        {
            // The inner scope closes the stream before the move, since Windows can refuse to move
            // a file that is still open.
            juce::FileOutputStream out (temp.getFile());
            if (!out.openedOk())
                return false;

            root.writeTo (out);
            // Flushed before the status is read, so that errors in writing the last buffered bytes
            // are seen too.
            out.flush();

            if (out.getStatus().failed())
                return false;
        }

        if (!temp.getFile().replaceFileIn (*file))
            return false;
    }

    shownLoadedPattern() = name;
    patterns.insert ({ name, name, false });
    listeners.call (&Listener::loadedPatternChanged);
    return true;
}

void QVArpsManager::removePattern (const juce::String& name)
{
    if (isFactoryName (name))
        return;

    const auto file = getUserPatternFile (name);
    if (!file)
        return;

    // A file that is already gone counts as removed, while one that cannot be deleted keeps its
    // entry.
    if (file->exists() && !file->deleteFile())
        return;

    erasePatterns (name);

    // Several layers may have loaded this pattern, so each one forgets the name; their steps stay.
    for (size_t i = 0; i < loadedPatterns.size(); ++i)
    {
        if (loadedPatterns[i] != name)
            continue;

        loadedPatterns[i].clear();

        if ((int)i == (int)currentArpEnginePanel)
            listeners.call (&Listener::loadedPatternChanged);
    }

    listeners.call (&Listener::patternsChanged);
}

// Steps through the list and wraps at both ends. With just the built-in patterns, forward from
// "Voltage Jump" gives "Analog Clock", and backward from there returns.
void QVArpsManager::selectAdjacentPattern (int direction)
{
    if (patterns.empty())
        return;

    const auto& loaded = shownLoadedPattern();
    const PatternInfo* target = nullptr;

    if (loaded.isEmpty())
    {
        target = direction > 0 ? &*patterns.begin() : &*patterns.rbegin();
    }
    else
    {
        const auto current = std::find_if (patterns.begin(), patterns.end(),
                                           [&] (const PatternInfo& info) { return info.name == loaded; });

        // A loaded name that is no longer listed starts from an end, as if nothing were loaded.
        // The end test must come first, because std::next may not be applied to end().
        if (direction > 0)
            target = (current == patterns.end() || std::next (current) == patterns.end())
                         ? &*patterns.begin()
                         : &*std::next (current);
        else
            target = (current == patterns.end() || current == patterns.begin()) ? &*patterns.rbegin()
                                                                                : &*std::prev (current);
    }

    // Copied: loading can erase the entry.
    const auto name = target->name;
    loadPattern (name);
}

void QVArpsManager::copyCurrentArpPattern()
{
    // The copy is a snapshot in XML, so later edits to the layer do not alter it.
    copiedPattern = std::make_unique<juce::XmlElement> ("Pattern");
    getCurrentArpEngine().writeToXml (copiedPattern.get(), true);
    listeners.call ([] (Listener& l) { l.copiedPatternChanged (true); });
}

void QVArpsManager::pasteCurrentArpPattern()
{
    // Loads into the shown engine without loadPattern's walk over linked engines, and leaves the
    // recorded pattern name alone.
    getCurrentArpEngine().loadFromXml (copiedPattern.get(), true);
}

void QVArpsManager::setCurrentArpEnginePanel (QVArpEnginesPanels panel)
{
    if (panel == currentArpEnginePanel || (int)panel >= (int)loadedPatterns.size())
        return;

    currentArpEnginePanel = panel;
    // Closed because savePattern writes whichever layer is shown, which is now a different one.
    setShowSaveArpPanel (false);
    listeners.call ([this] (Listener& l) { l.currentArpEnginePanelChanged (currentArpEnginePanel); });
    // Pattern names are kept per layer, so the shown name can change although nothing was loaded.
    listeners.call (&Listener::loadedPatternChanged);
}

void QVArpsManager::setCurrentSequencerType (QVArpSequencerType type)
{
    if (type == currentSequencerType)
        return;

    currentSequencerType = type;
    listeners.call ([this] (Listener& l) { l.currentSequencerTypeChanged (currentSequencerType); });
}

void QVArpsManager::setShowPatternsPopup (bool show, juce::Component* anchor)
{
    if (show == showPatternsPopup)
        return;

    // Rescanned before the listeners are told, so the popup opens on the current files.
    if (show)
        refreshPatterns();

    showPatternsPopup = show;
    listeners.call ([this, anchor] (Listener& l) { l.showPatternsPopupChanged (showPatternsPopup, anchor); });
}

void QVArpsManager::setShowSaveArpPanel (bool show)
{
    // Setting the same value is silent, so a panel switch can close this without checking whether
    // it is open.
    if (show == showSaveArpPanel)
        return;

    showSaveArpPanel = show;
    listeners.call ([this] (Listener& l) { l.showSaveArpPanelChanged (showSaveArpPanel); });
}
