#pragma once

// The browser's components over a library made in code: packs with icons and covers, user and imported
// presets in them, a preset list over it laid out off-screen, a tag picker that tests answer by hand, ways
// to answer the pop-up questions as the overlay's buttons do, and helpers to press and read components.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "browser/QVFileChooser.h"
#include "browser/QVGroupButton.h"
#include "browser/QVPresetComponent.h"
#include "browser/QVPresetList.h"
#include "library/PackTestFixture.h"
#include "support/GuiTestSupport.h"

namespace tessellon::test
{
// Stands in for the editor's tag picker: remembers what it was opened on and the answer to give.
struct FakeTagPicker
{
    QVPresetList::TagPicker make()
    {
        return [this] (std::uint8_t tag, std::function<void (std::uint8_t)> callback)
        {
            ++openings;
            shownTag = tag;
            onPicked = std::move (callback);
        };
    }

    void pick (std::uint8_t tag)
    {
        ASSERT_TRUE (onPicked != nullptr) << "the picker was not opened";
        auto callback = std::move (onPicked);
        onPicked = nullptr;
        callback (tag);
    }

    int openings = 0;
    std::uint8_t shownTag = 0;
    std::function<void (std::uint8_t)> onPicked;
};

struct PackContent
{
    juce::String name;
    juce::StringArray ids;
    juce::StringPairArray attributes; // colours and the like
};

// A preset file for the id, "U" + name in the user folder or "I" + pack + "/" + name in its pack's,
// holding the current sound and the tags.
inline juce::File writeBrowserPreset (QVManager& manager, const juce::String& id, int t0 = 0, int t1 = 0,
                                      int t2 = 0)
{
    juce::XmlElement root (QVLibraryManager::presetRootTag);
    manager.saveState (&root, QVManager::presetMode);
    root.setAttribute ("t0", t0);
    root.setAttribute ("t1", t1);
    root.setAttribute ("t2", t2);
    auto file = *manager.getLibraryManager().getIndex().getPresetFile (id);
    writeXml (file, root);
    return file;
}

// The index with these packs and favourites; then the library reads it (and the user folder) again.
inline void writeBrowserLibrary (QVLibraryManager& library, const std::vector<PackContent>& packs,
                                 const juce::StringArray& favourites = {})
{
    juce::XmlElement root (QVLibraryManager::libraryRootTag);
    root.setAttribute ("v", 1);
    auto* favouriteList = root.createNewChildElement ("Favorite");
    for (const auto& id : favourites)
        favouriteList->createNewChildElement ("F")->addTextElement (id);

    auto* packList = root.createNewChildElement ("Packs");
    for (const auto& pack : packs)
    {
        auto* element = packList->createNewChildElement ("Pack");
        element->setAttribute ("name", pack.name);
        element->setAttribute ("sfolder", pack.name);
        for (const auto& key : pack.attributes.getAllKeys())
            element->setAttribute (key, pack.attributes[key]);
        for (const auto& id : pack.ids)
            element->createNewChildElement ("P")->addTextElement (id);
    }

    writeXml (library.getIndex().getLibraryFile(), root);
    library.loadContent();
}

// User presets Alpha (Bass), Beta and Gamma; pack "Keys" with Gamma, Organ and Piano (Bass); pack
// "Pads" with Warm; favourites Beta and Organ.
inline void writeStandardBrowserLibrary (QVManager& manager)
{
    writeBrowserPreset (manager, "UAlpha", 128);
    writeBrowserPreset (manager, "UBeta");
    writeBrowserPreset (manager, "UGamma");
    writeBrowserPreset (manager, "IKeys/Organ");
    writeBrowserPreset (manager, "IKeys/Piano", 128);
    writeBrowserPreset (manager, "IPads/Warm");
    writeBrowserLibrary (
        manager.getLibraryManager(),
        { { "Keys", { "UGamma", "IKeys/Organ", "IKeys/Piano" }, {} }, { "Pads", { "IPads/Warm" }, {} } },
        { "UBeta", "IKeys/Organ" });
}

struct BrowserTest : PackTest
{
    using PresetComponent = QVPresetList::PresetItem::PresetComponent;
    using GroupButton = PresetComponent::GroupButton;

    static constexpr int listWidth = 600;
    static constexpr int listHeight = 500; // rows of 40 pixels, 240 when open

    juce::File writePresetFile (const juce::String& id, int t0 = 0, int t1 = 0, int t2 = 0)
    {
        return writeBrowserPreset (manager(), id, t0, t1, t2);
    }

    void writeLibrary (const std::vector<PackContent>& packs, const juce::StringArray& favourites = {})
    {
        writeBrowserLibrary (library(), packs, favourites);
    }

    void writeStandardLibrary() { writeStandardBrowserLibrary (manager()); }

    // User presets "More 0" and on, listed after Gamma; the list is rebuilt.
    void addMorePresets (int count)
    {
        for (int i = 0; i < count; ++i)
            writePresetFile ("UMore " + juce::String (i));
        library().loadContent();
        list->refresh (false);
    }

    QVPresetList& makeList()
    {
        list = std::make_unique<QVPresetList> (manager(), picker.make());
        list->baseHeight = listHeight;
        list->setBounds (0, 0, listWidth, listHeight);
        list->refresh (false);
        return *list;
    }

    juce::StringArray rowIds() const
    {
        juce::StringArray ids;
        for (int i = 0; i < list->getNumRows(); ++i)
            ids.add (list->getRow (i)->presetId);
        return ids;
    }

    int rowIndex (const juce::String& id) const { return rowIds().indexOf (id); }

    // The component the tree shows the row with; null while the row is out of view.
    PresetComponent* rowComponent (int index) const
    {
        auto* row = list->getRow (index);
        auto* shown = row != nullptr ? list->getItemComponent (row) : nullptr;
        return shown != nullptr && shown->getNumChildComponents() > 0
                   ? dynamic_cast<PresetComponent*> (shown->getChildComponent (0))
                   : nullptr;
    }

    PresetComponent& rowComponent (const juce::String& id) const
    {
        auto* component = rowComponent (rowIndex (id));
        if (component == nullptr)
            throw std::runtime_error (("no component for " + id).toStdString());
        return *component;
    }

    void select (std::initializer_list<int> rows)
    {
        list->clearSelectedItems();
        for (auto row : rows)
            list->getRow (row)->setSelected (true, false);
    }

    // Answers the newest question as its button would (1 Yes, 0 No, -1 Cancel).
    void answer (int result)
    {
        const auto* popup = popups().getNewestPopup();
        ASSERT_TRUE (popup != nullptr) << "no question is open";
        popups().pressButton (*popup, result);
    }

    std::optional<QVPopupType> newestPopupType()
    {
        const auto* popup = popups().getNewestPopup();
        return popup != nullptr ? std::optional<QVPopupType> (popup->type) : std::nullopt;
    }

    // Whether the newest pop-up is that message with that text.
    ::testing::AssertionResult isQuestion (QVPopupType type, const juce::String& text)
    {
        const auto* popup = popups().getNewestPopup();
        if (popup == nullptr)
            return ::testing::AssertionFailure() << "no pop-up is open";
        if (popup->type != type || popup->message != QVPopupController::getMessageText (type, text))
            return ::testing::AssertionFailure() << "pop-up " << (int)popup->type << ": " << popup->message;
        return ::testing::AssertionSuccess();
    }

    void closeAllPopups()
    {
        while (const auto* popup = popups().getNewestPopup())
            popups().dismissPopup (*popup);
    }

    // The index as the disk holds it, once the background write has landed.
    juce::StringArray packIdsOnDisk (const juce::String& packName)
    {
        finishJobs();
        const auto root = juce::parseXML (library().getIndex().getLibraryFile());
        if (root == nullptr)
            return {};
        if (auto* packs = root->getChildByName ("Packs"))
            for (auto* pack : packs->getChildIterator())
                if (pack->getStringAttribute ("name") == packName)
                    return childTexts (pack);
        return {};
    }

    // Packs of those names in library order, each with the given preset ids, read into the library.
    void makePacks (const std::vector<std::pair<juce::String, juce::StringArray>>& packList)
    {
        writeIndex (packList);
        library().loadContent();
        ASSERT_EQ (library().getNumPacks(), (int)packList.size());
    }

    void giveIcon (short packIndex, juce::Colour colour)
    {
        library().setPackIconImage (packIndex, {}, makePicture (40, 40, colour));
        finishJobs();
    }

    juce::File imageCache() { return library().getIndex().getImageCacheFolder(); }

    juce::StringArray imageCacheFiles()
    {
        juce::StringArray names;
        for (const auto& file : imageCache().findChildFiles (juce::File::findFiles, false, "*"))
            names.add (file.getFileName());
        names.sort (true);
        return names;
    }

    // A press (and its release) on the component at that point, as the framework delivers them.
    static void press (juce::Component& component, juce::Point<float> at,
                       juce::ModifierKeys mods = leftButton)
    {
        component.mouseDown (mouseEvent (component, at, mods));
        component.mouseUp (mouseEvent (component, at, noButton, at));
    }

    static void pressCentre (juce::Component& component, juce::ModifierKeys mods = leftButton)
    {
        press (component, component.getLocalBounds().getCentre().toFloat(), mods);
    }

    // Clicks a button the way a user's click ends: its click handler runs from the message loop.
    static void click (juce::Button& button)
    {
        button.triggerClick();
        pumpMessages();
    }

    FakeTagPicker picker;
    std::unique_ptr<QVPresetList> list;
};

// The font heights of the glyphs a drawing routine drew, in order.
class FontHeightRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit FontHeightRecorder (const juce::Image& target) : juce::LowLevelGraphicsSoftwareRenderer (target)
    {
    }

    void drawGlyph (int glyphNumber, const juce::AffineTransform& transform) override
    {
        heights.push_back (getFont().getHeight());
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, transform);
    }

    std::vector<float> heights;
};

inline std::vector<float> drawnFontHeights (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()),
                       juce::jmax (1, component.getHeight()), true);
    FontHeightRecorder recorder (image);
    {
        juce::Graphics g (recorder);
        component.paintEntireComponent (g, true);
    }
    return recorder.heights;
}
} // namespace tessellon::test
