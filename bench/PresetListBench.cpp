// Times the library page's preset list rebuilding itself over 2,000 presets in 10 packs (200 user
// presets and 1,800 imported ones), as it does on every search keystroke and filter change: with no
// filter, with a search text and with a genre tag, each rebuilding the rows of the list as the editor
// shows it (524 x 768). Goal: 50 ms a rebuild. The first rebuild with a tag reads each preset's opening
// element from disk and is shown beside the others, once with the files in the system's cache and once
// with them out of it, as after the machine started (goal 100 ms).
//
// While no filter is set the list must open no preset file: that rebuild runs with the presets folder
// moved away and must still list every preset.
//
// Usage: PresetListBench [runs = 20]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <juce_events/juce_events.h>

#include "BenchSupport.h"

#include "browser/QVPresetList.h"
#include "core/QVManager.h"
#include "core/QVProcessor.h"
#include "kiln/ThreadPool.h"
#include "library/QVLibraryIndex.h"
#include "library/QVLibraryManager.h"

namespace
{
constexpr int numPacks = 10;
constexpr int presetsPerPack = 200;
constexpr int userPresetsPerPack = 20;
constexpr double goalMs = 50.0;
constexpr double firstFilterGoalMs = 100.0; // the first filter reads every preset's opening element

using bench::Clock;
using bench::Figures;
using bench::millisecondsSince;

void print (const char* what, Figures& figures, int rows, double goal = goalMs)
{
    const auto median = figures.median();
    std::printf ("%-36s %5d rows  median %7.2f ms  worst %7.2f ms  median / goal %.3f\n", what, rows, median,
                 figures.worst(), median / goal);
}

// Preset files as the instrument writes them (an opening element with tags) and an index naming them.
// Each pack holds 20 user presets and 180 imported ones.
int writeLibrary (const QVLibraryManager& library)
{
    juce::XmlElement root (QVLibraryManager::libraryRootTag);
    root.setAttribute ("v", 1);
    root.createNewChildElement ("Favorite");
    auto* packs = root.createNewChildElement ("Packs");
    int written = 0;

    for (int p = 0; p < numPacks; ++p)
    {
        const auto name = "Pack " + juce::String (p + 1);
        auto* pack = packs->createNewChildElement ("Pack");
        pack->setAttribute ("name", name);
        pack->setAttribute ("sfolder", name);

        for (int i = 0; i < presetsPerPack; ++i)
        {
            const auto presetName = "Preset " + juce::String (p * presetsPerPack + i + 1);
            const auto id = i < userPresetsPerPack ? "U" + presetName : "I" + name + "/" + presetName;

            juce::XmlElement preset (QVLibraryManager::presetRootTag);
            preset.setAttribute ("v", 1);
            preset.setAttribute ("t0", 128 + i % 14);
            preset.setAttribute ("t1", 1 + (p + i) % 67);
            preset.setAttribute ("t2", 0);

            const auto file = *library.getIndex().getPresetFile (id);
            file.getParentDirectory().createDirectory();
            written += preset.writeTo (file) ? 1 : 0;
            pack->createNewChildElement ("P")->addTextElement (id);
        }
    }

    root.writeTo (library.getIndex().getLibraryFile());
    return written;
}
// Writes the preset files out and asks the system to drop them from its cache, so that the next read
// of each comes from the disk.
void dropFromTheSystemCache (const juce::File& folder)
{
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
    {
        const auto fd = open (entry.getFile().getFullPathName().toRawUTF8(), O_RDONLY);

        if (fd < 0)
            continue;

        fdatasync (fd);
        posix_fadvise (fd, 0, 0, POSIX_FADV_DONTNEED);
        close (fd);
    }
}
} // namespace

int main (int argc, char** argv)
{
    const auto runs = argc > 1 ? std::max (1, std::atoi (argv[1])) : 20;

    const auto root = bench::useHomeOfItsOwn ("tessellon-preset-list-bench");

    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        QVProcessor processor;
        auto& manager = processor.getManager();
        auto& library = manager.getLibraryManager();

        const auto presets = writeLibrary (library);
        library.loadContent();
        std::printf ("%d presets in %d packs (%d user presets)\n", presets, numPacks,
                     (int)library.getIndex().getUserPresets().size());

        QVPresetList list (manager, {});
        list.baseHeight = 768;
        list.setBounds (0, 0, 524, 768);

        const auto time = [&] (const char* what, int expectedRows)
        {
            Figures figures;

            for (int run = 0; run < runs; ++run)
            {
                const auto start = Clock::now();
                list.refresh (true);
                figures.add (millisecondsSince (start));
            }

            print (what, figures, list.getNumRows());

            if (list.getNumRows() != expectedRows)
            {
                std::printf ("  expected %d rows\n", expectedRows);
                status = 1;
            }

            if (figures.median() > goalMs)
                status = 2;
        };

        // No filter, with every preset file out of reach.
        const auto presetsFolder = QVLibraryManager::getPresetsFolder();
        const auto away = presetsFolder.getSiblingFile ("away");

        if (!presetsFolder.moveFileTo (away))
        {
            std::printf ("cannot move the presets folder\n");
            status = 1;
        }

        list.refresh (false);
        if (auto* row = list.getRow (7))
            row->setSelected (true, true);
        time ("no filter (no preset file opened)", presets);
        away.moveFileTo (presetsFolder);

        // One search keystroke: the filter changes and the list rebuilds once.
        Figures keystrokes;
        for (int run = 0; run < runs; ++run)
        {
            const auto start = Clock::now();
            library.setPresetFilterWildcard (run % 2 == 0 ? "Preset 1" : "Preset 12");
            keystrokes.add (millisecondsSince (start));
        }
        print ("search keystroke (filter and rebuild)", keystrokes, list.getNumRows());
        library.setPresetFilterWildcard ("Preset 1");
        time ("search text \"Preset 1\"", 1111);

        // A genre tag: the first rebuild reads the opening element of every preset, from the system's
        // cache, then from the disk.
        library.setPresetFilterWildcard ({});

        for (const auto* what : { "genre tag, first (files read)", "genre tag, first (files from disk)" })
        {
            library.setPresetFilterTags ({});
            library.loadContent(); // forgets every opening element read before

            if (juce::String (what).contains ("disk"))
                dropFromTheSystemCache (presetsFolder);

            Figures first;
            const auto start = Clock::now();
            library.setPresetFilterTags ({ 5, 0, 0 });
            first.add (millisecondsSince (start));
            print (what, first, list.getNumRows(), firstFilterGoalMs);

            if (first.median() > firstFilterGoalMs)
                status = 2;
        }

        time ("genre tag", list.getNumRows());

        auto pool = kiln::ThreadPool::getShared();
        while (pool->getNumJobs() > 0)
            juce::Thread::sleep (1);
    }

    root.deleteRecursively();
    return status;
}
