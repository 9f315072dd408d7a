// The controls of a layer: two strips' headers with their volume and pan blocks, two envelopes, the
// layer menu, and both on-screen keyboards with sounding notes.

#include "InstrumentFrame.h"
#include "MenuPicture.h"
#include "Scene.h"
#include "controls/QVComboBoxLAF.h"
#include "controls/QVEnvelopeController.h"
#include "controls/QVKeyboard.h"
#include "controls/QVKeyboardMPE.h"
#include "controls/QVLayerController.h"
#include "controls/QVVolumePanController.h"
#include "core/QVMidiManager.h"
#include "core/QVState.h"
#include "effects/QVEffectsStack.h"
#include "groups/QVGroupManager.h"

namespace juce
{
// The framework's step of the message loop (the tests' helper uses it too).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using screenshots::InstrumentFrame;
using screenshots::MenuPicture;
using screenshots::Stage;

void writeGroup (QVGroupManager& groups, const juce::String& displayName)
{
    // The group is a bare root element with two attributes and no children, so loading it brings a
    // name to show but no sounds.
    juce::XmlElement root (QVGroupManager::groupRootTag);
    root.setAttribute ("gv", 1);
    root.setAttribute ("pv", "1.3.6");
    const auto file = groups.getGroupsFolder().getChildFile (displayName + QVGroupManager::groupExtension);
    // The folder may not exist yet and writeTo doesn't create it; for a folder that is already
    // there this does nothing.
    file.getParentDirectory().createDirectory();
    root.writeTo (file);
}

// One layer strip's header and volume and pan block, placed as a 253 x 163 strip places them.
void addStrip (InstrumentFrame& frame, QVProcessor& processor, int layerIndex, juce::Point<int> origin,
               float level)
{
    auto& manager = processor.getManager();
    auto& state = manager.getCurrentState();
    // The pieces fill the strip exactly: the header leaves 13 pixels on either side of its 227 and
    // ends at 77, and the block runs from 78 to 163. The header is added before the block, and the
    // scene below finds both by that order.
    frame.layersBackdrop ({ origin.x, origin.y, 253, 163 });

    auto& header = frame.add<QVLayerController> ({ origin.x + 13, origin.y + 52, 227, 25 }, manager);
    header.bind (state.getLayer (layerIndex));

    auto& block = frame.add<QVVolumePanController> ({ origin.x, origin.y + 78, 253, 85 });
    block.bind (state, state.getLayer (layerIndex));
    // The meter gets a constant in place of live audio. The level is captured by value because the
    // lambda outlives this call. Polling once by hand makes the meter take the level now, with no
    // timer involved.
    block.getMeter().setSources ([level] { return level; }, {});
    block.getMeter().poll();
}

const screenshots::Registration stripHeaders{
    "layer_strip_header_and_volume", 566, 213,
    [] (int w, int h)
    {
        auto stage = std::make_unique<Stage> (w, h);
        // The stage keeps the processor, since the strips stay bound to its state after this
        // function has returned.
        auto& processor = stage->keep<QVProcessor>();
        auto& state = processor.getManager().getCurrentState();
        auto& groups = processor.getManager().getGroupManager();

        // The file must be on disk before the group is loaded by name. The loading name is the
        // display name with a G in front, while the file name goes without it.
        writeGroup (groups, "Warm Keys");
        groups.loadGroupWithName ("GWarm Keys", 0, false);
        // Marked as edited after the load, so the mark stands whatever loading does to it.
        state.getLayer (0).setTouched (true);
        // The volume is given on the 0 to 1 scale, the pans below in the parameter's own units,
        // where negative and positive values lie on opposite sides of the centre.
        state.getLayer (0).getEffectsStack().getVolumePanState().getVolume().setNormalisedValue (0.6f);
        state.getLayer (0).getEffectsStack().getVolumePanState().getPan().setValue (-0.3f);
        state.getLayer (1).getEffectsStack().getVolumePanState().getPan().setValue (0.24f);

        stage->caption ({ 20, 8, 253, 18 }, "LAYER 1: EDITED, MODULATED");
        stage->caption ({ 293, 8, 253, 18 }, "LAYER 2: NO GROUP, XY PAD GAIN");

        auto& frame = stage->add<InstrumentFrame> (juce::Rectangle<int> (0, 0, w, h), processor, w, h);
        // The strips sit 20 pixels apart: 20 + 253 + 20 gives the second origin, 293, and 293 +
        // 253 + 20 the picture's width, 566.
        addStrip (frame, processor, 0, { 20, 30 }, 0.3f);
        addStrip (frame, processor, 1, { 293, 30 }, 0.06f);

        // The header's menu button as it shows while the menu is open.
        auto* first = dynamic_cast<QVLayerController*> (frame.getChildComponent (0));
        // Each addStrip call adds two children, so the frame holds header 0, block 1, header 2 and
        // block 3. Adding another component to a strip would shift these indices and make the
        // casts fail.
        first->getMenuButton().setToggleState (true, juce::dontSendNotification);

        auto* firstBlock = dynamic_cast<QVVolumePanController*> (frame.getChildComponent (1));
        // Modulation values go straight to the sliders, with no link or engine behind them. They
        // differ from the set values, 0.35 against a volume of 0.6, so that the two marks don't
        // cover each other.
        firstBlock->getVolumeSlider().setModulationValues ({ 0.35f });
        setModulationValues (firstBlock->getPanSlider(), { 0.7f });

        auto* secondBlock = dynamic_cast<QVVolumePanController*> (frame.getChildComponent (3));
        secondBlock->getVolumeSlider().setCanDrawControl (true);
        secondBlock->getVolumeSlider().setControlValue (0.42f);
        return stage;
    }
};

const screenshots::Registration envelopes{
    "layer_envelope", 480, 172,
    [] (int w, int h)
    {
        auto stage = std::make_unique<Stage> (w, h, juce::Colour (55, 54, 69));
        auto& processor = stage->keep<QVProcessor>();
        auto& state = processor.getManager().getCurrentState();

        // The arguments follow the envelope's order, attack, decay, sustain, release, each from 0
        // to 1. The layer is a zero-based index, so 2 is the one captioned LAYER 3.
        const auto set = [&state] (int layer, float a, float d, float s, float r)
        {
            auto& l = state.getLayer (layer);
            l.getAttack().setNormalisedValue (a);
            l.getDecay().setNormalisedValue (d);
            l.getSustain().setNormalisedValue (s);
            l.getRelease().setNormalisedValue (r);
        };
        set (0, 0.2f, 0.35f, 0.7f, 0.15f);
        set (2, 0.02f, 0.6f, 0.4f, 0.5f);

        stage->caption ({ 20, 8, 210, 18 }, "LAYER 1: SUSTAIN MODULATED");
        stage->caption ({ 250, 8, 210, 18 }, "LAYER 3");

        auto& frame = stage->add<InstrumentFrame> (juce::Rectangle<int> (0, 0, w, h), processor, w, h);
        auto& first = frame.add<QVEnvelopeController> ({ 20, 32, 210, 122 });
        first.bind (state, state.getLayer (0));
        // Slider 2 is the sustain, counting from the attack at 0. Its dot at 0.55 stands apart
        // from the sustain value of 0.7.
        setModulationValues (first.getSlider (2), { 0.55f });

        auto& third = frame.add<QVEnvelopeController> ({ 250, 32, 210, 122 });
        third.bind (state, state.getLayer (2));
        return stage;
    }
};

const screenshots::Registration layerMenu{
    "layer_menu", 300, 290,
    [] (int w, int h)
    {
        auto stage = std::make_unique<Stage> (w, h);
        auto& processor = stage->keep<QVProcessor>();
        // Kept by the stage because the menu picture goes on using this look when it is drawn
        // later.
        auto& look = stage->keep<QVComboBoxLAF>();

        // Nothing copied yet: PASTE LAYER is offered disabled and unticked, so drawn grey.
        std::vector<MenuPicture::Row> rows;
        rows.push_back ({ "COPY LAYER", false, false, true, true });
        rows.push_back ({ "PASTE LAYER", false, false, false, false });
        rows.push_back ({ "CREATE NEW SOURCE", false, false, true, true, true });
        rows.push_back ({ "CLEAR LAYER", false, false, true, true });

        stage->caption ({ 36, 8, 240, 18 }, "ABOVE ITS HEADER, NOTHING COPIED");
        auto& frame = stage->add<InstrumentFrame> (juce::Rectangle<int> (0, 0, w, h), processor, w, h);
        auto& menu = frame.add<MenuPicture> ({ 36, 30, 227, 10 }, look, rows, false);
        // The height of 10 above is only a placeholder: the real one depends on the rows and is
        // known once the menu exists. It must be set before the lines below, which place the
        // header from the menu's bottom edge.
        menu.setSize (227, menu.getIdealHeight());

        // The backdrop starts 13 pixels left of the header, the same margin as in addStrip, and
        // leaves 8 pixels above the header and 7 below.
        frame.layersBackdrop ({ 23, menu.getBottom() + 4, 253, 40 });
        auto& header =
            frame.add<QVLayerController> ({ 36, menu.getBottom() + 12, 227, 25 }, processor.getManager());
        header.bind (processor.getManager().getCurrentState().getLayer (0));
        header.getMenuButton().setToggleState (true, juce::dontSendNotification);
        return stage;
    }
};

const screenshots::Registration keyboards{
    "keyboards", 1040, 210,
    [] (int w, int h)
    {
        auto stage = std::make_unique<Stage> (w, h, juce::Colour (28, 28, 35));
        auto& processor = stage->keep<QVProcessor>();
        auto& state = stage->keep<juce::MidiKeyboardState>();

        stage->caption ({ 13, 8, 1000, 18 },
                        "PLAIN: VELOCITIES 0.25, 0.5 (DISC FILLS THE RING), 1.0, AND A SECOND CHANNEL");
        auto& plain = stage->add<QVKeyboard> (juce::Rectangle<int> (13, 28, 1014, 75), state);
        // Notes 0 to 119 are ten octaves with seven white keys each, so dividing the width by 70
        // makes the keys fill it exactly. The MPE keyboard goes up to note 120, one more C, and so
        // divides by 71.
        plain.setAvailableRange (0, 119);
        plain.setKeyWidth (1014.0f / 70.0f);
        state.noteOn (1, 48, 0.25f);
        state.noteOn (1, 52, 0.5f);
        state.noteOn (1, 55, 1.0f);
        state.noteOn (2, 64, 0.7f);
        // Called by hand so that the notes just switched on reach the keyboard without waiting for
        // its timer.
        plain.timerCallback();

        stage->caption ({ 13, 110, 1000, 18 }, "MPE: TWO NOTES ON THEIR OWN CHANNELS");
        auto& instrument = *processor.getManager().getMidiManager().mpeKeyboardState;
        auto& mpe = stage->add<QVKeyboardMPE> (juce::Rectangle<int> (13, 130, 1014, 75), instrument,
                                               processor.getManager());
        mpe.setAvailableRange (0, 120);
        mpe.setKeyWidth (1014.0f / 71.0f);
        // Counted before the notes start, so the wait below can tell new note circles from
        // children that were there already.
        const auto withoutNotes = mpe.getNumChildComponents(); // its hidden scroll buttons
        // In an MPE lower zone channel 1 is the master and notes play on the channels from 2
        // upwards, one channel for each note.
        instrument.noteOn (2, 48, juce::MPEValue::from7BitInt (40));
        instrument.noteOn (3, 67, juce::MPEValue::from7BitInt (110));

        // The framework's keyboard places its note circles on its own timer.
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 2000.0;
        // Pumps the message loop by hand until both circles have appeared, sleeping a millisecond
        // only when the queue is empty. The two-second limit keeps a circle that never comes from
        // hanging the run; the stage is then returned as it is.
        while (mpe.getNumChildComponents() < withoutNotes + 2 &&
               juce::Time::getMillisecondCounterHiRes() < deadline)
            if (!juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);

        return stage;
    }
};
} // namespace
