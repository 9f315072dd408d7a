/*
 * Gives each group test a new processor over emptied library folders, with helpers that put
 * sine-wave samples into them and read back what a layer plays. The accessors all go through that
 * one processor, so they work only between its creation in the constructor and its reset in the
 * destructor. Group notifications land as short strings in one array, which a test compares or
 * clears. Archive jobs run on the manager's thread pool, so a test calls waitForJobs before it
 * looks at their results.
 */
#pragma once

#include <csignal>
#include <memory>
#include <vector>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "core/QVLayer.h"
#include "core/QVManager.h"
#include "core/QVPopupController.h"
#include "core/QVProcessor.h"
#include "core/QVState.h"
#include "groups/QVGroupManager.h"
#include "kiln/ThreadPool.h"
#include "library/QVLibraryManager.h"
#include "sampler/QVSoundResource.h"
#include "support/FileSizeLimit.h"
#include "support/TestSupport.h"

// One instrument with empty library folders, for the group tests: sounds made from generated sines, the
// group manager's notifications in order, and waits for the archive jobs.
namespace tessellon::test
{
// The fixture adds this to the group manager only. A test that wants "touched" must also add it to
// the layer concerned, and remove it again.
struct RecordingListener : QVGroupManager::Listener, QVLayer::Listener
{
    void groupNameChanged (const juce::String& name) override { events.add ("name:" + name); }
    void groupListChanged() override { events.add ("list"); }
    void createGroupActiveChanged (bool active) override { events.add (active ? "create:1" : "create:0"); }
    void layerTouchedChanged() override { events.add ("touched"); }

    juce::StringArray events;
};

// Writes a bare root element with two attributes and no content; another tag gives a file whose
// root is not the group one. The ASSERTs return from this function alone, so the calling test runs
// on after a failure.
inline void writeGroup (const juce::File& file, const juce::String& tag = QVGroupManager::groupRootTag)
{
    juce::XmlElement root (tag);
    root.setAttribute ("gv", 1);
    root.setAttribute ("pv", "1.3.6");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (root.writeTo (file));
}

struct GroupTest : ::testing::Test
{
    GroupTest()
    {
        // Has to come before the processor is built, or files left by a run that ended early would
        // already be there when it starts.
        for (const auto& folder : QVLibraryManager::getStandardFolders())
            folder.deleteRecursively();

        processor = std::make_unique<QVProcessor>();
        groups().addListener (&listener);
    }

    ~GroupTest() override
    {
        // Jobs may still use the manager and post results, so they finish first. The processor
        // goes next, and only then are the folders deleted beneath it.
        waitForJobs();
        groups().removeListener (&listener);
        processor.reset();

        for (const auto& folder : QVLibraryManager::getStandardFolders())
            folder.deleteRecursively();
    }

    QVManager& manager() { return processor->getManager(); }
    QVGroupManager& groups() { return manager().getGroupManager(); }
    QVPopupController& popups() { return manager().getPopupController(); }
    QVLayer& layer (int index) { return manager().getCurrentState().getLayer (index); }
    juce::File library() { return manager().getLibraryManager().getLibraryPath().getLocalFile(); }

    juce::File groupFile (const juce::String& displayName)
    {
        return groups().getGroupsFolder().getChildFile (displayName + QVGroupManager::groupExtension);
    }

    juce::File sample (const juce::String& relativePath, double frequency = 440.0)
    {
        return writeSine (library().getChildFile (relativePath), frequency, 2400);
    }

    // A resampled sound over the keys, playing the samples as its round-robin samples.
    QVSamplerSound* addSound (int layerIndex, const std::vector<juce::File>& samples,
                              std::pair<int, int> keys, int roundRobinLayer = 0)
    {
        QVSamplerSound::soundDescription d;

        for (const auto& file : samples)
            d.samples.push_back ({ kiln::File (file), file, 120 });

        d.rootNote = keys.first;
        // The root is the lowest key, so keys 40 to 50 give root 40.
        d.baseKey = keys.first;
        d.keyRange = keys;
        d.repitchMode = QVRepitchMode::resampling;
        return layer (layerIndex).addSound (d, 0, roundRobinLayer, false);
    }

    // The layer owns the sounds, so these pointers are good only until it drops them.
    std::vector<QVSamplerSound*> sounds (int layerIndex)
    {
        std::vector<QVSamplerSound*> all;
        layer (layerIndex).forEachSound ([&all] (QVSamplerSound* s) { all.push_back (s); });
        return all;
    }

    // What a layer plays, independent of where its samples lie: each sound's settings and round-robin
    // slot, and the bytes of each of its samples.
    juce::StringArray describeSounds (int layerIndex)
    {
        juce::StringArray description;

        for (auto* s : sounds (layerIndex))
        {
            auto line = s->toBase64() + " rr" + juce::String (s->getRoundRobinLayer());

            for (int i = 0; i < s->getNumSamples(); ++i)
            {
                juce::MemoryBlock bytes;
                if (auto stream = createSampleInputStream (s->getSample (i).location))
                    stream->readIntoMemoryBlock (bytes);
                // Without this check, two unreadable samples would both hash as empty and compare
                // equal.
                EXPECT_GT (bytes.getSize(), 0u) << s->getSample (i).location.getFullPathName();
                line << " " << juce::String::toHexString (bytes.toBase64Encoding().hashCode64());
            }

            description.add (line);
        }

        return description;
    }

    // Lets the archive jobs finish and their results reach the message thread.
    void waitForJobs()
    {
        // A wait that runs out is recorded as a failure but does not return early, since the
        // destructor also calls this and still has to clean up.
        EXPECT_TRUE (waitUntil ([this] { return manager().getThreadPool().getNumJobs() == 0; }));
        pumpMessages (30);
    }

    std::vector<QVPopupType> popupTypes()
    {
        std::vector<QVPopupType> types;
        for (const auto& popup : popups().getPopups())
            types.push_back (popup->type);
        return types;
    }

    std::unique_ptr<QVProcessor> processor;
    RecordingListener listener;
};
} // namespace tessellon::test
