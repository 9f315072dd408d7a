// Builds a library of 10,000 presets in 50 packs (with 500 favourites) under a home of its own, then
// times what the instrument does with its index "library.qvx": the start-up read, and one background
// write from the change on the message thread until the new index is on disk. Each goal is 100 ms.
//
// Then the browser's work on the same library: one pass of the preset filter over all 10,000 presets by
// text, by category, by tags and by all three (goal 5 ms a pass; the first pass after start-up, with the
// setting of the filter, which reads every opening element it needs from disk, is shown beside it against
// the 100 ms of a first filter), and
// opening one preset of four full layers, one of them a group (goal 20 ms).
//
// Usage: LibraryBench [runs = 20]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <juce_events/juce_events.h>

#include "BenchSupport.h"

#include "core/QVManager.h"
#include "core/QVProcessor.h"
#include "groups/QVGroupManager.h"
#include "kiln/ThreadPool.h"
#include "library/QVBrowsingState.h"
#include "library/QVLibraryIndex.h"
#include "library/QVLibraryManager.h"

namespace
{
constexpr int numPacks = 50;
constexpr int presetsPerPack = 200;
constexpr int numFavourites = 500;
constexpr double goalMs = 100.0;
constexpr double filterGoalMs = 5.0;
constexpr double preloadGoalMs = 20.0;
constexpr int soundsPerLayer = 64;

using bench::Clock;
using bench::Figures;
using bench::millisecondsSince;

void print (const char* what, Figures& figures, double goal = goalMs)
{
    const auto median = figures.median();
    std::printf ("%-44s median %7.2f ms  worst %7.2f ms  median / goal %.3f\n", what, median, figures.worst(),
                 median / goal);
}

// Preset files as the instrument writes them (an outer element with its tags) and an index naming them;
// a preset entry counts only when its file exists, so the read pays for every check.
int writeLibrary (const QVLibraryManager& library)
{
    juce::XmlElement root (QVLibraryManager::libraryRootTag);
    root.setAttribute ("v", 1);
    root.setAttribute ("pv", "1.3.6");
    auto* favourites = root.createNewChildElement ("Favorite");
    auto* packs = root.createNewChildElement ("Packs");
    int written = 0;

    for (int p = 0; p < numPacks; ++p)
    {
        const auto name = "Pack " + juce::String (p + 1);
        auto* pack = packs->createNewChildElement ("Pack");
        pack->setAttribute ("name", name);
        pack->setAttribute ("author", "Bench");
        pack->setAttribute ("desc", "A pack of the library benchmark");
        pack->setAttribute ("sfolder", name);
        pack->setAttribute ("c0", "ffff6370");
        pack->setAttribute ("panel_alpha", 1.0);

        const auto folder = library.getIndex().getImportedPresetsFolder().getChildFile (name);
        folder.createDirectory();

        for (int i = 0; i < presetsPerPack; ++i)
        {
            const auto presetName = "Preset " + juce::String (i + 1);
            juce::XmlElement preset (QVLibraryManager::presetRootTag);
            preset.setAttribute ("v", 1);
            preset.setAttribute ("pv", "1.3.6");
            preset.setAttribute ("g0", "GBench " + juce::String (i % 20));
            preset.setAttribute ("t0", 128 + i % 14);
            preset.setAttribute ("t1", 1 + (p + i) % 63);
            preset.setAttribute ("t2", 0);
            written +=
                preset.writeTo (folder.getChildFile (presetName + QVLibraryManager::presetExtension)) ? 1 : 0;

            const auto id = "I" + name + "/" + presetName;
            pack->createNewChildElement ("P")->addTextElement (id);

            if ((p * presetsPerPack + i) % (numPacks * presetsPerPack / numFavourites) == 0)
                favourites->createNewChildElement ("F")->addTextElement (id);
        }
    }

    root.writeTo (library.getIndex().getLibraryFile());
    return written;
}

// A sound list as a layer saves it: sounds of four round-robin samples over the keyboard.
void addSounds (juce::XmlElement& parent)
{
    for (int k = 0; k < soundsPerLayer; ++k)
    {
        auto* sound = parent.createNewChildElement ("S");
        sound->setAttribute ("state", juce::String::repeatedString ("A", 120));

        for (int f = 0; f < 4; ++f)
            sound->setAttribute ("f" + juce::String (f), "Imported Samples/Bench/Sample " + juce::String (k) +
                                                             "-" + juce::String (f) + ".wav");
    }
}

// One preset as the browser opens it: three layers with their own sounds, the fourth a group's.
juce::String writeFullPreset (QVProcessor& processor)
{
    auto& manager = processor.getManager();
    auto& groups = manager.getGroupManager();

    juce::XmlElement group (QVGroupManager::groupRootTag);
    addSounds (group);
    QVGroupManager::writeXmlFile (groups.getGroupsFolder().getChildFile ("Bench Group.tlgrp"), group);
    groups.refreshGroupNames();

    juce::XmlElement preset (QVLibraryManager::presetRootTag);
    manager.saveState (&preset, QVManager::presetMode);
    preset.setAttribute ("g3", "GBench Group");
    preset.setAttribute ("t0", 130);

    if (auto* layers = preset.getChildByName ("Layers"))
    {
        for (int i = 0; i < 3; ++i)
            if (auto* layer = layers->getChildElement (i))
                if (auto* sounds = layer->getChildByName ("Sounds"))
                    addSounds (*sounds);

        if (auto* layer = layers->getChildElement (3))
            layer->deleteAllChildElementsWithTagName ("Sounds");
    }

    const auto& library = manager.getLibraryManager();
    QVGroupManager::writeXmlFile (library.getIndex().getUserPresetsFolder().getChildFile ("Full.tlset"),
                                  preset);
    return "UFull";
}

void waitForJobs()
{
    auto pool = kiln::ThreadPool::getShared();

    while (pool->getNumJobs() > 0)
        juce::Thread::sleep (1);
}
} // namespace

int main (int argc, char** argv)
{
    const auto runs = argc > 1 ? std::max (1, std::atoi (argv[1])) : 20;

    const auto root = bench::useHomeOfItsOwn ("tessellon-library-bench");

    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        QVProcessor processor;
        auto& library = processor.getManager().getLibraryManager();

        const auto presets = writeLibrary (library);
        std::printf ("%d presets in %d packs, %d favourites, index of %lld bytes\n", presets, numPacks,
                     numFavourites, (long long)library.getIndex().getLibraryFile().getSize());

        Figures load, snapshot, save;

        for (int run = 0; run < runs; ++run)
        {
            auto start = Clock::now();
            library.loadContent();
            load.add (millisecondsSince (start));

            // A favourite changed: the snapshot on the message thread, then the write on the pool.
            const auto modified = library.getIndex().getLibraryFile().getLastModificationTime();
            start = Clock::now();
            library.setFavorite ("UBench " + juce::String (run), true);
            snapshot.add (millisecondsSince (start));
            waitForJobs();
            save.add (millisecondsSince (start));

            if (library.getIndex().getLibraryFile().getLastModificationTime() < modified)
                status = 1;
        }

        const auto packsRead = library.getNumPacks();
        size_t presetsRead = 0;
        for (const auto& pack : library.getIndex().getPacks())
            presetsRead += pack->presets.size();

        if (packsRead != numPacks || (int)presetsRead != presets)
        {
            std::printf ("read %d packs with %zu presets\n", packsRead, presetsRead);
            status = 1;
        }

        print ("start-up read of the index", load);
        print ("background write: snapshot on message thread", snapshot);
        print ("background write: change to index on disk", save);

        if (load.median() > goalMs || save.median() > goalMs)
            status = 2;

        // The browser's filter over every preset of the library.
        std::vector<juce::String> ids;
        for (const auto& pack : library.getIndex().getPacks())
            ids.insert (ids.end(), pack->presets.begin(), pack->presets.end());

        struct Filter
        {
            const char* what;
            juce::String text;
            std::uint8_t category;
            QVLibraryManager::Tags tags;
        };

        const Filter filters[] = {
            { "filter 10,000 presets by text", "Preset 1", 0, {} },
            { "filter 10,000 presets by category", {}, 130, {} },
            { "filter 10,000 presets by tags", {}, 0, { 5, 17, 0 } },
            { "filter 10,000 presets by text, category, tags", "Pack 1", 131, { 2, 5, 40 } },
        };

        for (const auto& filter : filters)
        {
            library.setPresetFilterWildcard ({});
            library.setPresetFilterCategory (0);
            library.setPresetFilterTags ({});
            library.loadContent(); // forgets every opening element read before

            Figures first, later;
            int passing = 0;

            for (int run = 0; run <= runs; ++run)
            {
                const auto start = Clock::now();
                passing = 0;

                // The first pass counts the setting of the filter, which reads what the filter needs.
                if (run == 0)
                {
                    library.setPresetFilterWildcard (filter.text);
                    library.setPresetFilterCategory (filter.category);
                    library.setPresetFilterTags (filter.tags);
                }

                for (const auto& id : ids)
                    passing += library.presetPassesFilter (id) ? 1 : 0;

                (run == 0 ? first : later).add (millisecondsSince (start));
            }

            std::printf ("%s: %d pass\n", filter.what, passing);
            print ("  set after start-up, first pass (files read)", first); // a first filter's goal is 100 ms
            print ("  later passes", later, filterGoalMs);

            if (later.median() > filterGoalMs)
                status = 2;
        }

        // Opening one row of the list.
        const auto full = writeFullPreset (processor);
        Figures preload;

        for (int run = 0; run < runs; ++run)
        {
            const auto start = Clock::now();
            library.preloadPreset (full);
            preload.add (millisecondsSince (start));
        }

        std::printf (
            "preset of %lld bytes, group of %lld bytes\n",
            (long long)library.getIndex().getUserPresetsFolder().getChildFile ("Full.tlset").getSize(),
            (long long)processor.getManager()
                .getGroupManager()
                .getGroupsFolder()
                .getChildFile ("Bench Group.tlgrp")
                .getSize());

        if (library.getBrowsing().getOpenPreset() != full ||
            library.getBrowsing().getOpenLayerSounds (3) == nullptr ||
            library.getBrowsing().getOpenLayerSounds (0) == nullptr)
        {
            std::printf ("the preset did not open\n");
            status = 1;
        }

        print ("open one preset (four layers, one a group)", preload, preloadGoalMs);

        if (preload.median() > preloadGoalMs)
            status = 2;
    }

    root.deleteRecursively();
    return status;
}
