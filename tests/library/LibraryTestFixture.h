#pragma once

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/QVManager.h"
#include "core/QVPopupController.h"
#include "core/QVProcessor.h"
#include "kiln/ThreadPool.h"
#include "library/QVBrowsingState.h"
#include "library/QVLibraryIndex.h"
#include "library/QVLibraryManager.h"
#include "support/TestSupport.h"

namespace tessellon::test
{
struct LibraryRecorder : QVLibraryManager::Listener
{
    void loadedPresetChanged (juce::String presetId) override { events.add ("loaded:" + presetId); }
    void openPresetChanged (juce::String presetId) override { events.add ("open:" + presetId); }
    void browserFolderChanged() override { events.add ("folder"); }
    void selectedPackChanged() override { events.add ("pack"); }
    void presetFilterChanged() override { events.add ("filter"); }
    void favoritesChanged() override { events.add ("favorites"); }
    void packIconChanged (short packIndex) override { events.add ("icon:" + juce::String (packIndex)); }
    void currentPackChanged() override { events.add ("current"); }

    juce::StringArray events;
};

inline const std::array<juce::File, 4>& libraryFolders()
{
    return QVLibraryManager::getStandardFolders();
}

inline void wipeLibrary()
{
    // A job of an earlier instrument may still be on its way.
    runMessageLoopUntil ([] { return kiln::ThreadPool::getShared()->getNumJobs() == 0; });

    for (const auto& folder : libraryFolders())
        folder.deleteRecursively();
}

// The text of each child element, in order.
inline juce::StringArray childTexts (const juce::XmlElement* element)
{
    juce::StringArray texts;

    if (element != nullptr)
        for (const auto* child : element->getChildIterator())
            texts.add (child->getAllSubText());

    return texts;
}

inline void writeXml (const juce::File& file, const juce::XmlElement& element)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (element.writeTo (file));
}

// Keeps every thread of the shared pool busy until released, so jobs added meanwhile stay queued.
class PoolBlocker
{
public:
    PoolBlocker()
    {
        auto& pool = *sharedPool;

        for (int i = 0; i < pool.getNumThreads(); ++i)
            pool.addJob (
                [this]
                {
                    ++running;
                    release.wait (-1);
                });

        waitUntil ([&] { return running.load() == pool.getNumThreads(); });
    }

    ~PoolBlocker() { stop(); }

    void stop()
    {
        release.signal();
        waitUntil ([this] { return !sharedPool->getNamesOfAllJobs (true).contains ("lambda"); });
    }

private:
    // The pool must outlive the jobs that block it, whoever else lets it go.
    std::shared_ptr<kiln::ThreadPool> sharedPool = kiln::ThreadPool::getShared();
    juce::WaitableEvent release{ true };
    std::atomic<int> running{ 0 };
};

// A fresh library under the test HOME with one instrument on it.
struct LibraryTest : ::testing::Test
{
    LibraryTest()
    {
        wipeLibrary();
        processor = std::make_unique<QVProcessor>();
        library().addListener (&listener);
    }

    ~LibraryTest() override
    {
        if (processor != nullptr)
            library().removeListener (&listener);

        processor.reset();
        wipeLibrary();
    }

    QVManager& manager() { return processor->getManager(); }
    QVLibraryManager& library() { return manager().getLibraryManager(); }
    QVPopupController& popups() { return manager().getPopupController(); }

    // Replaces the instrument by a new one reading the same library.
    void restart()
    {
        library().removeListener (&listener);
        processor.reset();
        processor = std::make_unique<QVProcessor>();
        library().addListener (&listener);
    }

    // A preset document as the instrument itself writes it, with tags.
    void writePreset (const juce::File& file, int t0 = 0, int t1 = 0, int t2 = 0)
    {
        juce::XmlElement root (QVLibraryManager::presetRootTag);
        manager().saveState (&root, QVManager::presetMode);
        root.setAttribute ("t0", t0);
        root.setAttribute ("t1", t1);
        root.setAttribute ("t2", t2);
        writeXml (file, root);
    }

    // An index with the given packs, each a name and its preset ids.
    void writeIndex (const std::vector<std::pair<juce::String, juce::StringArray>>& packList,
                     const juce::String& path = {})
    {
        juce::XmlElement root (QVLibraryManager::libraryRootTag);
        root.setAttribute ("v", 1);
        if (path.isNotEmpty())
            root.setAttribute ("path", path);
        root.createNewChildElement ("Favorite");
        auto* packs = root.createNewChildElement ("Packs");

        for (const auto& [name, ids] : packList)
        {
            auto* pack = packs->createNewChildElement ("Pack");
            pack->setAttribute ("name", name);
            for (const auto& id : ids)
                pack->createNewChildElement ("P")->addTextElement (id);
        }

        writeXml (library().getIndex().getLibraryFile(), root);
    }

    // Waits until no job of the library is left and what it sent has arrived.
    void finishJobs()
    {
        ASSERT_TRUE (runMessageLoopUntil ([] { return kiln::ThreadPool::getShared()->getNumJobs() == 0; }));
        pumpMessages (20);
    }

    std::unique_ptr<QVProcessor> processor;
    LibraryRecorder listener;
};
} // namespace tessellon::test
