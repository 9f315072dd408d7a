// Paints the library page whole at 1024 x 768 with 20 packs (each with an icon made from a 1024-pixel
// picture), 200 presets and one open row: the first paint at scale 1 and 2 (fonts, icons and shadows
// made) and the repeat paints (median and worst). Then, when a display is there (run it under
// "xvfb-run -a"), shows the page in a window and counts the repaints it asks for over a while of idling.
// Goals: a repeat paint at scale 1 within one 60 Hz frame; no repaint while idle.
//
// Usage: LibraryPageBench [paint runs = 30] [idle seconds = 10]

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <juce_events/juce_events.h>

#include "BenchSupport.h"
#include "PaintBench.h"

#include "browser/QVLibraryPanel.h"
#include "browser/QVTagSelectorPanel.h"
#include "core/QVManager.h"
#include "core/QVProcessor.h"
#include "kiln/ThreadPool.h"
#include "library/QVLibraryIndex.h"
#include "library/QVLibraryManager.h"

namespace juce
{
// The framework's step of the message loop; runDispatchLoopUntil needs modal loops, which stay off.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr int numPacks = 20;
constexpr int numPresets = 200;
constexpr int iconSide = 1024;

using bench::Clock;
using bench::frameMs;
using bench::paintMs;

// Presets as the instrument writes them, tagged; every second one sits in a pack, ten to a pack.
void writeLibrary (QVManager& manager)
{
    auto& library = manager.getLibraryManager();
    juce::XmlElement state (QVLibraryManager::presetRootTag);
    manager.saveState (&state, QVManager::presetMode);

    juce::XmlElement root (QVLibraryManager::libraryRootTag);
    root.setAttribute ("v", 1);
    root.createNewChildElement ("Favorite");
    auto* packs = root.createNewChildElement ("Packs");

    for (int p = 0; p < numPacks; ++p)
    {
        auto* pack = packs->createNewChildElement ("Pack");
        pack->setAttribute ("name", "Pack number " + juce::String (p + 1));
        pack->setAttribute ("author", "Bench");
        pack->setAttribute ("desc", "A pack of the benchmark");
    }

    for (int i = 0; i < numPresets; ++i)
    {
        const auto id = "UPreset " + juce::String (i + 1);
        state.setAttribute ("t0", 128 + i % 14);
        state.setAttribute ("t1", 1 + i % 67);
        const auto file = *library.getIndex().getPresetFile (id);
        file.getParentDirectory().createDirectory();
        state.writeTo (file);

        if (i % 2 == 0)
            packs->getChildElement ((i / 2) % numPacks)->createNewChildElement ("P")->addTextElement (id);
    }

    library.getIndex().getLibraryFile().getParentDirectory().createDirectory();
    root.writeTo (library.getIndex().getLibraryFile());
    library.loadContent();
}

void runMessageLoopFor (double seconds)
{
    const auto end = Clock::now() + std::chrono::duration<double> (seconds);
    while (Clock::now() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}

void finishBackgroundWork()
{
    auto pool = kiln::ThreadPool::getShared();
    while (pool->getNumJobs() > 0)
        runMessageLoopFor (0.01);
    runMessageLoopFor (0.05);
}

// Pictures from 1024-pixel squares, as a user picks them, scaled and stored by the library.
void giveIcons (QVLibraryManager& library)
{
    for (short p = 0; p < numPacks; ++p)
    {
        juce::Image picture (juce::Image::RGB, iconSide, iconSide, false);
        juce::Graphics g (picture);
        g.setGradientFill (
            juce::ColourGradient (juce::Colour::fromHSV ((float)p / numPacks, 0.7f, 0.9f, 1.0f), 0, 0,
                                  juce::Colours::black, (float)iconSide, (float)iconSide, false));
        g.fillAll();
        library.setPackIconImage (p, {}, picture);
    }

    finishBackgroundWork();
}

} // namespace

int main (int argc, char** argv)
{
    const auto runs = argc > 1 ? std::max (1, std::atoi (argv[1])) : 30;
    const auto idleSeconds = argc > 2 ? std::max (0.0, std::atof (argv[2])) : 10.0;
    const auto root = bench::useHomeOfItsOwn ("tessellon-library-page-bench");

    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        QVProcessor processor;
        auto& manager = processor.getManager();
        auto& library = manager.getLibraryManager();
        writeLibrary (manager);
        giveIcons (library);
        library.loadPreset ("UPreset 3");

        QVTagSelectorPanel selector;
        QVLibraryPanel page (manager, &selector);
        page.setBounds (0, 0, 1024, 768);
        page.refresh();

        // One row open, its animation run to the end.
        if (auto* row = page.getPresetList().getRow (0))
            row->setOpen (true);
        runMessageLoopFor (0.5);

        std::printf ("%d packs with icons, %d presets, %d rows listed, one open\n", library.getNumPacks(),
                     (int)library.getIndex().getUserPresets().size(), page.getPresetList().getNumRows());
        std::printf ("%-28s %12s %18s\n", "library page at 1024 x 768", "first", "repeat (median)");

        for (int s = 1; s <= 2; ++s)
        {
            const auto scale = (float)s;
            const auto first = paintMs (page, scale, 1);
            const auto repeat = paintMs (page, scale, runs);
            std::printf ("scale %d %20s %9.2f ms %15.2f ms", s, "", first, repeat);

            if (s == 1)
            {
                std::printf ("  (%.2f of a 60 Hz frame)", repeat / frameMs);
                status |= repeat < frameMs ? 0 : 1;
            }

            std::printf ("\n");
        }

        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        {
            std::printf ("no display: run under \"xvfb-run -a\" for the idle figures\n");
        }
        else if (idleSeconds > 0.0)
        {
            bench::ignoreHarmlessXErrors();

            // The pointer rests away from the window: a button under it would answer its arrival.
            juce::Desktop::setMousePosition ({ 1200, 900 });
            page.setTopLeftPosition (40, 40);
            page.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
            page.setVisible (true);
            runMessageLoopFor (3.0); // mapped and painted once

            auto* recorder = new bench::RepaintRecorder (page);
            page.setCachedComponentImage (recorder); // the page owns it
            recorder->areas.clear();
            runMessageLoopFor (idleSeconds);
            const auto repaints = (int)recorder->areas.size();

            // The counter hears a child's repaint, or the figure above would mean nothing.
            page.searchBox->repaint();
            const auto heard = (int)recorder->areas.size() > repaints;
            page.setCachedComponentImage (nullptr);

            if (!heard)
            {
                std::printf ("the repaint counter hears nothing\n");
                status |= 4;
            }

            std::printf ("repaints over %.0f s of idling: %d (goal 0)\n", idleSeconds, repaints);
            status |= repaints == 0 ? 0 : 2;
            page.removeFromDesktop();
        }

        finishBackgroundWork();
    }

    root.deleteRecursively();
    return status;
}
