#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "InstrumentFixture.h"
#include "core/QVEditorState.h"
#include "core/QVLayer.h"
#include "core/QVSettings.h"
#include "kiln/XmlAppender.h"
#include "kiln/XmlReader.h"
#include "effects/QVEffectType.h"
#include "effects/QVEffectsStack.h"
#include "groups/QVGroupManager.h"
#include "library/QVLibraryIndex.h"
#include "library/QVLibraryManager.h"
#include "modulation/QVModulationManager.h"
#include "performance/QVArpEngine.h"
#include "performance/QVArpsManager.h"
#include "performance/QVChordEngine.h"
#include "sampler/QVSamplerSound.h"
#include "sampler/QVSoundFilePool.h"
#include "sampler/QVSynthesiser.h"
#include "support/AllocationCounter.h"
#include "support/TestSupport.h"

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

using tessellon::test::describe;
using tessellon::test::InstrumentFixture;

// The framework's binary wrapping of a host state, around exactly these bytes.
juce::MemoryBlock wrapHostState (const void* bytes, size_t numBytes)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int)numBytes);
    out.write (bytes, numBytes);
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock wrapHostState (const juce::String& text)
{
    return wrapHostState (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// Plays a note for a while and more blocks after it, through every bus; every sample must be finite.
// Returns the peak of the last block of the main output.
float playAndCheck (InstrumentFixture& instance, int numBlocks = 4)
{
    auto& p = instance.processor;
    float lastPeak = 0.0f;

    for (int block = 0; block < numBlocks; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 0);
        if (block == numBlocks / 2)
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), 10);

        juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), blockSize);
        buffer.clear();
        p.processBlock (buffer, midi);

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < blockSize; ++i)
                if (!std::isfinite (buffer.getSample (c, i)))
                {
                    ADD_FAILURE() << "non-finite output in block " << block << ", channel " << c;
                    return std::numeric_limits<float>::quiet_NaN();
                }

        lastPeak = buffer.getMagnitude (0, 0, blockSize);
    }

    return lastPeak;
}

class HostileStateTest : public ::testing::Test
{
protected:
    HostileStateTest() : folder (tessellon::test::makeTempDir()) {}

    juce::File sine (const juce::String& name, double frequency, int frames = 4800)
    {
        return tessellon::test::writeSine (folder.getChildFile (name), frequency, frames, rate);
    }

    void makeRich (InstrumentFixture& instance)
    {
        tessellon::test::makeRich (instance.state(), folder, rate);
    }

    juce::File folder;
};

// Runs the function on a thread with the small stack some hosts give plug-ins, as a host's own thread:
// the message loop runs meanwhile, so host calls can stop the message thread as they do.
void onSmallStack (std::function<void()> function)
{
    struct Runner : juce::Thread
    {
        explicit Runner (std::function<void()> f)
            : juce::Thread ("small stack", 1 << 20), body (std::move (f))
        {
        }

        void run() override
        {
            body();
            done = true;
        }

        std::function<void()> body;
        std::atomic<bool> done{ false };
    } runner (std::move (function));

    runner.startThread();
    tessellon::test::runMessageLoopUntil ([&] { return runner.done.load(); }, 120000);
    runner.waitForThreadToExit (-1);
}

juce::String nested (const juce::String& rootTag, int levels)
{
    return "<" + rootTag + ">" + juce::String::repeatedString ("<a>", levels) +
           juce::String::repeatedString ("</a>", levels) + "</" + rootTag + ">";
}
} // namespace

//==============================================================================
// A valid rich state, damaged the ways hosts and disks damage states: cut at a spread of lengths, bytes
// flipped, attributes and settings texts replaced by hostile values. Each is loaded and played with
// every output finite; afterwards the valid state still loads into the same instance and saves back
// byte for byte.
TEST_F (HostileStateTest, LoaderFuzzARichStateSurvivesDamageAndLoadsAfterwards)
{
    InstrumentFixture source (rate, blockSize);
    makeRich (source);
    const auto valid = source.saveHostState();
    const auto document = source.saveDocument();
    const auto text = document->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

    // A low rate makes the fade of each replaced state a few blocks long, which keeps the fuzz quick.
    InstrumentFixture target (16000.0, blockSize);
    auto& p = target.processor;
    juce::Random random (16);

    int loaded = 0;

    const auto load = [&] (const juce::MemoryBlock& block)
    {
        ++loaded;
        p.setStateInformation (block.getData(), (int)block.getSize());

        // Long enough for the state it replaced to fade out and be deleted, as with a running host.
        playAndCheck (target, 4);
        tessellon::test::pumpMessages (1);
    };

    // Cut at a spread of lengths of the binary form, and of the text, whose shorter forms still parse.
    for (int i = 1; i <= 16; ++i)
    {
        auto cut = valid;
        cut.setSize (valid.getSize() * (size_t)i / 17);
        load (cut);
        load (wrapHostState (text.toRawUTF8(), text.getNumBytesAsUTF8() * (size_t)i / 17));
    }

    // Bytes flipped anywhere, the wrapping's header included.
    for (int i = 0; i < 48; ++i)
    {
        auto flipped = valid;
        for (int n = 0; n <= i % 3; ++n)
            static_cast<juce::uint8*> (flipped.getData())[random.nextInt ((int)flipped.getSize())] ^=
                (juce::uint8) (1 << random.nextInt (8));
        load (flipped);
    }

    // Attributes and settings texts replaced by hostile values.
    const juce::StringArray hostile = {
        "-1",  "4294967295", "-2147483648",          "1e309", "-1e309",      "nan",
        "inf", "",           "99999999999999999999", "-1.",   "4294967295.", "87.AAAA",
        "/",   "/dev/zero",  "../../../etc/passwd",  "a//b",  "0x7fffffff"
    };

    std::vector<std::pair<juce::XmlElement*, int>> attributes;
    std::vector<juce::XmlElement*> texts;
    std::function<void (juce::XmlElement&)> collect = [&] (juce::XmlElement& e)
    {
        for (int a = 0; a < e.getNumAttributes(); ++a)
            attributes.emplace_back (&e, a);
        for (auto* child = e.getFirstChildElement(); child != nullptr; child = child->getNextElement())
            if (child->isTextElement())
                texts.push_back (&e);
            else
                collect (*child);
    };
    collect (*document);
    ASSERT_GT (attributes.size(), 100u);
    ASSERT_GE (texts.size(), 8u); // the sounds' settings

    for (int i = 0; i < 96; ++i)
    {
        auto copy = std::make_unique<juce::XmlElement> (*document);
        attributes.clear();
        texts.clear();
        collect (*copy);

        const auto value = hostile[random.nextInt (hostile.size())];

        if (i % 4 == 0)
        {
            auto* sound = texts[(size_t)random.nextInt ((int)texts.size())];
            sound->deleteAllTextElements();
            sound->addTextElement (value);
        }
        else
        {
            const auto [element, index] = attributes[(size_t)random.nextInt ((int)attributes.size())];
            element->setAttribute (element->getAttributeName (index), value);
        }

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*copy, block);
        load (block);
    }

    EXPECT_GT (loaded, 0);

    p.setStateInformation (valid.getData(), (int)valid.getSize());
    EXPECT_EQ (target.saveDocument()->toString(), source.saveDocument()->toString());
    EXPECT_EQ (target.state().getLayer (3).getNumSounds(), 2);
}

//==============================================================================
// Every loader of a file by name, given what a damaged folder or a hostile link may put there: a document
// nested 4,000 levels deep (the parser recurses per level and overflows the 1 MB stack a host may give a
// plug-in), a pipe (opening it waits for a writer), a link to "/dev/zero" (reading never ends) and a
// folder. Each refuses it and the instance goes on.
TEST_F (HostileStateTest, EveryLoaderRefusesWhatItCannotReadSafely)
{
    constexpr int levels = 4000;
    InstrumentFixture instance (rate, blockSize);
    auto& manager = instance.manager();
    auto& library = manager.getLibraryManager();
    const auto before = &instance.state();

    const auto settingsFile = folder.getChildFile ("settings.qvx");
    const auto presetFile = library.getIndex().getUserPresetsFolder().getChildFile (
        juce::String ("Bad") + QVLibraryManager::presetExtension);
    const auto groupFile = manager.getGroupManager().getGroupsFolder().getChildFile (
        juce::String ("Bad") + QVGroupManager::groupExtension);
    const auto patternFile = manager.getArpsManager().getPatternsFolder().getChildFile (
        juce::String ("Bad") + QVArpsManager::patternExtension);

    const std::pair<juce::File, juce::String> files[] = {
        { settingsFile, "TessellonSettings" },      { library.getIndex().getLibraryFile(), "Library" },
        { presetFile, QVManager::presetRootTag },   { groupFile, QVGroupManager::groupRootTag },
        { patternFile, QVArpsManager::patternTag },
    };

    using Maker = std::function<bool (const juce::File&, const juce::String& rootTag)>;

    const std::pair<const char*, Maker> variants[] = {
        { "nested 4,000 deep", [] (const juce::File& f, const juce::String& tag)
          { return f.replaceWithText (nested (tag, levels)); } },
        { "pipe", [] (const juce::File& f, const juce::String&)
          { return ::mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; } },
        { "link to /dev/zero", [] (const juce::File& f, const juce::String&)
          { return juce::File ("/dev/zero").createSymbolicLink (f, true); } },
        { "folder", [] (const juce::File& f, const juce::String&) { return f.createDirectory().wasOk(); } },
    };

    const auto hostState = wrapHostState (nested (QVManager::stateRootTag, levels));

    const std::pair<const char*, std::function<void()>> loaders[] = {
        { "host state",
          [&] { instance.processor.setStateInformation (hostState.getData(), (int)hostState.getSize()); } },
        { "settings", [&] { EXPECT_EQ (QVSettings (settingsFile).getReadCacheSize(), 128); } },
        { "library", [&] { library.loadContent(); } },
        { "user preset", [&] { library.loadPreset ("UBad"); } },
        { "group", [&] { EXPECT_FALSE (manager.getGroupManager().loadGroupWithName ("GBad", 0, false)); } },
        { "pattern", [&] { EXPECT_FALSE (manager.getArpsManager().loadPattern ("Bad")); } },
    };

    for (const auto& [variant, make] : variants)
    {
        SCOPED_TRACE (variant);

        for (const auto& [file, tag] : files)
        {
            file.getParentDirectory().createDirectory();
            file.deleteRecursively (false);
            ASSERT_TRUE (make (file, tag)) << file.getFullPathName();
        }

        manager.getArpsManager().refreshPatterns();

        for (const auto& [name, load] : loaders)
        {
            SCOPED_TRACE (name);
            onSmallStack (load);
        }
    }

    EXPECT_EQ (&instance.state(), before);
    playAndCheck (instance);
}

//==============================================================================
// A relative sample path with a broken UTF-8 byte before "/" sent the containment test round for ever;
// paths naming folders, pipes or devices made setStateInformation wait for ever with the message thread
// stopped. The state loads, without those sounds.
TEST_F (HostileStateTest, SamplePathsThatAreNotFilesOfAudioLoadWithoutTheirSounds)
{
    const auto good = sine ("good.wav", 440.0);

    const auto [pipe, zeroes, namedLikeASample] = tessellon::test::makeNonRegularFiles (folder, ".wav");
    ASSERT_TRUE (pipe.exists() && zeroes.exists() && namedLikeASample.exists());

    // The first path is relative, with a lone "\xc3" before its "/" as in a damaged file: built as bytes,
    // since the framework's writer never puts a broken byte into a document.
    const juce::String paths[] = { "BROKEN/x.wav",           "/",
                                   folder.getFullPathName(), namedLikeASample.getFullPathName(),
                                   pipe.getFullPathName(),   zeroes.getFullPathName() };

    juce::String sounds;
    for (const auto& path : paths)
        sounds << "<S f0=\"" << path << "\" bpm0=\"0\">87.</S>";
    sounds << "<S f0=\"" << good.getFullPathName() << "\" bpm0=\"0\">87.</S>";

    const juce::String document = "<" + QVManager::stateRootTag +
                                  " v=\"1\" e-width=\"900\"><Layers><L><Sounds rrLayers=\"1\">" + sounds +
                                  "</Sounds></L></Layers></" + QVManager::stateRootTag + ">";

    const auto at = document.indexOf ("BROKEN");
    juce::MemoryBlock broken;
    broken.append (document.toRawUTF8(), (size_t)at);
    broken.append ("\xc3", 1);
    broken.append (document.toRawUTF8() + at + 6, document.getNumBytesAsUTF8() - (size_t)at - 6);

    InstrumentFixture instance (rate, blockSize);
    const auto state = wrapHostState (broken.getData(), broken.getSize());
    onSmallStack ([&] { instance.processor.setStateInformation (state.getData(), (int)state.getSize()); });

    EXPECT_EQ (instance.manager().getEditorState().getWidth(), 900);
    EXPECT_EQ (instance.state().getLayer (0).getNumSounds(), 1);
    EXPECT_GT (playAndCheck (instance, 2), 0.0f);
}

//==============================================================================
// One +inf sample in a float file turned the layer bus and the main output into NaN for good, still ten
// seconds after the note ended: the layer's filters kept it.
TEST_F (HostileStateTest, AnInfiniteSampleNeverPoisonsTheOutput)
{
    const auto file = folder.getChildFile ("inf.wav");
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), rate, 1, 32, {}, 0));
        ASSERT_NE (writer, nullptr);

        std::vector<float> data (4800);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = 0.5f * std::sin (0.05f * (float)i);
        data[1000] = std::numeric_limits<float>::infinity();
        data[2000] = 1.0e30f;

        const float* channels[] = { data.data() };
        ASSERT_TRUE (writer->writeFromFloatArrays (channels, 1, (int)data.size()));
    }

    InstrumentFixture instance (rate, blockSize);
    auto& layer = instance.state().getLayer (0);
    ASSERT_NE (layer.addSound (describe (file, 60), 0, 0, false), nullptr);
    layer.getEffectsStack().setSlotEffectType (0, (juce::uint8)QVEffectType::Filter);
    layer.getEffectsStack().setSlotEffectType (1, (juce::uint8)QVEffectType::Reverb);
    instance.state().getMasterEffects().setSlotEffectType (0, (juce::uint8)QVEffectType::Equaliser);

    playAndCheck (instance, 40);

    // Ten seconds after the note the layer and the output are quiet, and finite.
    auto& p = instance.processor;
    juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer none;

    for (int block = 0; block < (int)(10.0 * rate) / blockSize; ++block)
    {
        p.processBlock (buffer, none);

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            ASSERT_TRUE (std::isfinite (buffer.getMagnitude (c, 0, blockSize)))
                << "block " << block << ", channel " << c;
    }

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        EXPECT_LT (buffer.getMagnitude (c, 0, blockSize), 1.0e-3f) << c;
}

//==============================================================================
// A save wrote the whole document while holding the lock the audio thread takes every block: half a
// second with 10,000 links. The audio thread now goes on rendering while a save of that size runs.
TEST_F (HostileStateTest, TheAudioThreadGoesOnWhileALargeStateIsSaved)
{
    InstrumentFixture instance (rate, blockSize);
    makeRich (instance);
    auto document = instance.saveDocument();

    auto* modulations = document->getChildByName ("Modulations");
    ASSERT_NE (modulations, nullptr);
    const auto link = *modulations->getFirstChildElement();

    for (int i = 1; i < 10000; ++i)
        modulations->prependChildElement (new juce::XmlElement (link));

    ASSERT_TRUE (instance.manager().loadState (document.get(), QVManager::hostStateMode));
    const auto numLinks = instance.state().getModulationManager().getNumRows();
    ASSERT_GE (numLinks, 10000);

    std::atomic<bool> saving{ false }, stop{ false };
    std::atomic<int> blocksDuringSave{ 0 };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (instance.processor.getTotalNumOutputChannels(), 64);

            // Notes come and go, so that voices, effects and the arpeggiator run while the save reads.
            for (int block = 0; !stop; ++block)
            {
                juce::MidiBuffer midi;
                const auto note = 40 + (block / 16) % 48;

                if (block % 16 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8)100), 0);
                else if (block % 16 == 8)
                    midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);

                const auto started = saving.load();
                instance.processor.processBlock (buffer, midi);

                if (started && saving.load())
                    ++blocksDuringSave;

                // As a device callback does, it waits for the next period.
                std::this_thread::sleep_for (std::chrono::microseconds (100));
            }
        });

    for (int i = 0; i < 3; ++i)
    {
        saving = true;
        const auto saved = instance.saveDocument();
        saving = false;
        EXPECT_EQ (saved->getChildByName ("Modulations")->getNumChildElements(), numLinks);
    }

    stop = true;
    audio.join();

    // Blocked for the whole save, the audio thread would finish at most the block it was in, each time.
    EXPECT_GE (blocksDuringSave.load(), 6);
}

//==============================================================================
// A sound whose settings text carries a huge or negative byte count made the whole host state fail, but
// only after the editor size and pitch-bend depth had been applied. The damaged sound keeps its defaults
// and everything else loads.
TEST_F (HostileStateTest, ADamagedSoundDoesNotCostTheRestOfTheState)
{
    InstrumentFixture source (rate, blockSize);
    makeRich (source);
    source.manager().getEditorState().setSize (1100, 800);
    const auto document = source.saveDocument();

    for (const auto* damage : { "-1.", "4294967295.", "2147483647.AAAA", "-1.AAAA" })
    {
        SCOPED_TRACE (damage);

        auto copy = std::make_unique<juce::XmlElement> (*document);
        auto* sound =
            copy->getChildByName ("Layers")->getChildElement (1)->getChildByName ("Sounds")->getChildElement (
                0);
        ASSERT_NE (sound, nullptr);
        sound->deleteAllTextElements();
        sound->addTextElement (damage);

        InstrumentFixture target (rate, blockSize);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*copy, block);
        target.processor.setStateInformation (block.getData(), (int)block.getSize());

        EXPECT_EQ (target.manager().getEditorState().getWidth(), 1100);
        for (int l = 0; l < QVState::numLayers; ++l)
            EXPECT_EQ (target.state().getLayer (l).getNumSounds(), 2) << l;
        EXPECT_EQ (target.state().getModulationManager().getNumRows(), 9);

        // The damaged sound has the settings of a new sound; its neighbour its own.
        QVSamplerSound* damaged = nullptr;
        QVSamplerSound* neighbour = nullptr;
        target.state().getLayer (1).forEachSound ([&] (QVSamplerSound* s)
                                                  { (damaged == nullptr ? damaged : neighbour) = s; });
        ASSERT_NE (neighbour, nullptr);
        EXPECT_TRUE (damaged->readSettings().matchesKey (10) &&
                     damaged->readSettings().matchesKey (100)); // saved: 0..64
        EXPECT_TRUE (!neighbour->readSettings().matchesKey (10) &&
                     neighbour->readSettings().matchesKey (100));

        playAndCheck (target, 2);
    }
}

//==============================================================================
// Loads that grew with the square of what they held: every setting of each of a thousand sounds of one
// file merged the preload lists of all the others, and a layer's "Effects" with 2,000 slot elements
// built 2,000 effects of sixteen voices each.
TEST_F (HostileStateTest, LoadsGrowLinearlyWithWhatTheyHold)
{
    InstrumentFixture instance (rate, blockSize);
    const auto shared = sine ("shared.wav", 440.0, 2400);
    auto& layer = instance.state().getLayer (0);
    auto& pool = instance.manager().getSoundFilePool();

    constexpr int numSounds = 1000;
    juce::XmlElement sounds ("Sounds");
    for (int i = 0; i < numSounds; ++i)
    {
        auto* s = sounds.createNewChildElement ("S");
        s->setAttribute ("f0", shared.getFullPathName());
        s->setAttribute ("bpm0", 120);
    }

    // A sound's own list holds at most a few dozen blocks; the file's merged list goes out once for the
    // load, once for the delete.
    const auto sentBefore = pool.getNumPreloadBlocksSent();
    layer.loadSounds (sounds);
    ASSERT_EQ (layer.getNumSounds(), numSounds);
    layer.loadSounds (juce::XmlElement ("Sounds"));
    ASSERT_EQ (layer.getNumSounds(), 0);
    EXPECT_LE (pool.getNumPreloadBlocksSent() - sentBefore, (juce::int64)numSounds * 64);

    // Slot elements past the four slots cost next to nothing.
    const auto effectsWith = [] (int numElements)
    {
        juce::XmlElement effects ("Effects");
        for (int i = 0; i < numElements; ++i)
        {
            auto* slot = effects.createNewChildElement ("S");
            slot->setAttribute ("SlotNum", i % QVEffectsStack::numSlots);
            slot->setAttribute ("type", (int)QVEffectType::Reverb);
        }
        return effects;
    };

    const auto allocationsToLoad = [&] (const juce::XmlElement& effects)
    {
        auto& stack = instance.state().getLayer (1).getEffectsStack();
        const tessellon::test::AllocationCounter::Scope scope;
        stack.loadFromXml (effects, QVManager::hostStateMode);
        return tessellon::test::AllocationCounter::count();
    };

    const auto few = allocationsToLoad (effectsWith (QVEffectsStack::numSlots));
    const auto many = allocationsToLoad (effectsWith (2000));

    if (tessellon::test::AllocationCounter::available())
    {
        EXPECT_LT (many, 2 * few);
    }

    EXPECT_EQ (instance.state().getLayer (1).getEffectsStack().getSlotType (3),
               (juce::uint8)QVEffectType::Reverb);
}

//==============================================================================
// A host state whose first layer has thousands of sounds of one sample held up the audio thread: every
// note-on started a voice for each of them, each taking over the voice of the one before, and recomputing
// the preloads held the audio thread's lock while each sound merged the preloads of all the others (with
// 2,000 sounds: 50 ms and 700 ms). After that, each note-on still read every sound's settings whole,
// 7 ms a note with 40,000 sounds, longer than a block of 256 samples; and taking sounds out of the layer
// or replacing them held the audio thread off while the voices were looked at once for each sound going
// and the list closed up once for each sound taken out. With 40,000 sounds, neither the blocks while the
// state loads, plays notes, recomputes its preloads and loses its sounds, nor the blocks that start a
// note, may take longer than with as many sounds as there are voices, give or take a little. (Under a
// sanitizer, which times nothing here, fewer sounds walk the same paths.)
TEST_F (HostileStateTest, ManySoundsOfOneSampleNeverStallTheAudioThread)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr int manySounds = 5000;
#else
    constexpr int manySounds = 40000;
#endif
    constexpr int audioBlock = 256;
    const auto blockMs = 1000.0 * audioBlock / rate;
    const auto shared = sine ("shared.wav", 440.0, 48000);

    // A host state whose first layer holds the same sound, of one sample on key 60, that many times.
    const auto stateWith = [&] (int numSounds)
    {
        InstrumentFixture source (rate, audioBlock);
        EXPECT_NE (source.state().getLayer (0).addSound (describe (shared, 60), 0, 0, false), nullptr);
        const auto document = source.saveDocument();
        auto* sounds = document->getChildByName ("Layers")->getFirstChildElement()->getChildByName ("Sounds");
        const juce::XmlElement sound (*sounds->getFirstChildElement());
        {
            kiln::XmlAppender more (*sounds);

            for (int i = 1; i < numSounds; ++i)
                more.add (new juce::XmlElement (sound));
        }
        return wrapHostState (document->toString());
    };

    struct Blocks
    {
        double longestMs, noteOnMs; // the longest of all, the median of those that start a note
    };

    const auto play = [&] (int numSounds)
    {
        const auto state = stateWith (numSounds);
        InstrumentFixture instance (rate, audioBlock);
        std::atomic<bool> stop{ false }, settled{ false };
        std::atomic<double> longest{ 0.0 };
        std::vector<double> noteOns;
        noteOns.reserve (100000);
        std::atomic<size_t> numNoteOns{ 0 };

        std::thread audio (
            [&]
            {
                juce::AudioBuffer<float> buffer (instance.processor.getTotalNumOutputChannels(), audioBlock);

                for (int block = 0; !stop; ++block)
                {
                    juce::MidiBuffer midi;
                    const auto note = 30 + (block / 4) % 60;

                    if (block % 4 == 0)
                        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8)100), 0);
                    else if (block % 4 == 2)
                        midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);

                    const auto counts = settled.load();
                    const auto start = std::chrono::steady_clock::now();
                    {
                        // As a host's plug-in wrapper does: the processor's callback lock around each block.
                        const juce::ScopedLock callback (instance.processor.getCallbackLock());
                        instance.processor.processBlock (buffer, midi);
                    }
                    const auto ms =
                        std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start)
                            .count();

                    if (ms > longest.load())
                        longest = ms;

                    if (counts && block % 4 == 0 && noteOns.size() < noteOns.capacity())
                    {
                        noteOns.push_back (ms);
                        numNoteOns = noteOns.size();
                    }

                    // As a device callback does, it waits for the next period.
                    std::this_thread::sleep_for (std::chrono::microseconds (500));
                }
            });

        tessellon::test::pumpMessages (50);
        instance.processor.setStateInformation (state.getData(), (int)state.getSize());
        EXPECT_EQ (instance.state().getLayer (0).getNumSounds(), numSounds);
        tessellon::test::pumpMessages (100);

        // Once the state that went out has faded, every note-on block plays the new one.
        settled = true;
        tessellon::test::pumpMessages (200);
        instance.model().updatePreloads();
        tessellon::test::pumpMessages (100);
        // A loaded machine (or a sanitizer) may slow the blocks: enough note-ons are waited for.
        tessellon::test::runMessageLoopUntil ([&] { return numNoteOns.load() > 10; }, 30000);
        settled = false;

        // Every other sound taken out, then the rest replaced, as a group load does.
        auto& layer = instance.state().getLayer (0);
        int n = 0;
        layer.removeSounds ([&n] (const QVSamplerSound&) { return n++ % 2 == 0; });
        EXPECT_EQ (layer.getNumSounds(), numSounds / 2);
        tessellon::test::pumpMessages (50);
        layer.installSounds (layer.buildSounds (juce::XmlElement ("Sounds")),
                             &instance.processor.getCallbackLock());
        EXPECT_EQ (layer.getNumSounds(), 0);
        tessellon::test::pumpMessages (50);

        stop = true;
        audio.join();

        EXPECT_GT (noteOns.size(), 10u);
        std::sort (noteOns.begin(), noteOns.end());
        return Blocks{ longest.load(), noteOns.empty() ? 0.0 : noteOns[noteOns.size() / 2] };
    };

    const auto few = play (QVSynthesiser::numVoices);
    const auto many = play (manySounds);
    std::printf ("longest block: %.2f ms with %d sounds, %.2f ms with %d; a block starting a note: "
                 "%.3f ms and %.3f ms (a block lasts %.2f ms)\n",
                 few.longestMs, QVSynthesiser::numVoices, many.longestMs, manySounds, few.noteOnMs,
                 many.noteOnMs, blockMs);

    EXPECT_LT (many.longestMs, 3.0 * few.longestMs + blockMs);

    // Timing the note-ons means little under a sanitizer, which slows every load and store.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    EXPECT_LT (many.noteOnMs, few.noteOnMs + blockMs / 5);
#endif
}
