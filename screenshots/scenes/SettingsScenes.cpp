// The settings panel at the size the editor gives it (its overlay area at the editor's default size): the
// standalone program with stand-in audio devices and three MIDI inputs (the first one listened to), and
// a plug-in with its arpeggiator output box. Both have two MIDI outputs, two layers routed to them.

#include "EditorScene.h"
#include "Scene.h"
#include "core/QVManager.h"
#include "core/QVMidiManager.h"
#include "core/QVProcessor.h"
#include "core/QVProgramMode.h"
#include "library/QVLibraryManager.h"
#include "panels/QVSettingsPanel.h"
#include "standalone/QVStandaloneHolder.h"
#include "support/FakeDevices.h"

namespace
{
using screenshots::Stage;
using tessellon::test::FakeAudioDeviceType;

// The library as the index names it, so that the picture does not show the program's temporary home.
void placeLibrary (Stage& stage)
{
    const auto index = QVLibraryManager::getStandardFolders()[1].getChildFile ("library.qvx");
    juce::XmlElement root (QVLibraryManager::libraryRootTag);
    root.setAttribute ("path", "/home/player/Music/Tessellon Library");
    index.getParentDirectory().createDirectory();
    root.writeTo (index);
    stage.atEnd ([index] { index.deleteFile(); });
}

// Where the editor lays the panel out, asked of an editor of the program's kind.
juce::Rectangle<int> editorsSettingsArea (bool standalone)
{
    screenshots::EditorScene scene (1024, 768, standalone);
    return scene.editor->getSettingsPanel().getBounds();
}

void listMidiDevices (QVMidiManager& midi, bool withInputs)
{
    auto devices = std::make_unique<tessellon::test::FakeMidiDevices>();
    if (withInputs)
        devices->inputs = { juce::MidiDeviceInfo ("Keystation 61", "20:0"),
                            juce::MidiDeviceInfo ("Pad Controller", "24:0"),
                            juce::MidiDeviceInfo ("Breath Controller", "28:0") };
    devices->outputs = { juce::MidiDeviceInfo ("Hardware Synth", "32:0"),
                         juce::MidiDeviceInfo ("Drum Machine", "36:0") };
    midi.setDeviceSource (std::move (devices));

    midi.outputSlots[0].device = midi.outputDevices[0];
    midi.outputSlots[1].device = midi.outputDevices[1];
    midi.outputSlots[1].channel = 10;
}

std::unique_ptr<juce::Component> buildStandalone (int, int)
{
    const auto area = editorsSettingsArea (true);
    const auto w = area.getWidth(), h = area.getHeight();
    auto stage = std::make_unique<Stage> (w, h);
    placeLibrary (*stage);

    const QVProgramMode::Scoped mode (true);
    auto devices = std::make_unique<tessellon::test::FakeHolderDevices> (
        [] (juce::OwnedArray<juce::AudioIODeviceType>& types)
        {
            types.add (
                new FakeAudioDeviceType ("ALSA", { "Built-in Audio", "USB Audio Interface", "HDMI Output" }));
            types.add (new FakeAudioDeviceType ("JACK", { "system" }));
        });
    auto& holder = stage->keep<QVStandaloneHolder> (std::move (devices));

    listMidiDevices (holder.getManager().getMidiManager(), true);
    holder.setMidiInputEnabled ("20:0", true);

    auto& panel = stage->add<QVSettingsPanel> (juce::Rectangle<int> (0, 0, w, h), holder.getManager());
    panel.setStandaloneHolder (&holder);
    panel.updateAudioDeviceList();
    return stage;
}

std::unique_ptr<juce::Component> buildPlugin (int, int)
{
    const auto area = editorsSettingsArea (false);
    const auto w = area.getWidth(), h = area.getHeight();
    auto stage = std::make_unique<Stage> (w, h);
    placeLibrary (*stage);

    const QVProgramMode::Scoped mode (false);
    auto& processor = stage->keep<QVProcessor>();
    listMidiDevices (processor.getManager().getMidiManager(), false);

    stage->add<QVSettingsPanel> (juce::Rectangle<int> (0, 0, w, h), processor.getManager());
    return stage;
}

const screenshots::Registration standalone{ "settings_standalone", 0, 0, buildStandalone };
const screenshots::Registration plugin{ "settings_plugin", 0, 0, buildPlugin };
} // namespace
