#pragma once

#include <memory>
#include <utility>

#include <gtest/gtest.h>

#include "core/QVManager.h"
#include "core/QVMidiManager.h"
#include "core/QVProcessor.h"
#include "core/QVProgramMode.h"
#include "core/QVSettings.h"
#include "panels/QVSettingsPanel.h"
#include "resources/QVImages.h"
#include "standalone/QVStandaloneHolder.h"
#include "support/FakeDevices.h"
#include "support/GuiTestSupport.h"

namespace tessellon::test
{
inline juce::Array<juce::MidiDeviceInfo>
midiDevices (std::initializer_list<std::pair<const char*, const char*>> namesAndIdentifiers)
{
    juce::Array<juce::MidiDeviceInfo> devices;
    for (const auto& [name, identifier] : namesAndIdentifiers)
        devices.add (juce::MidiDeviceInfo (name, identifier));
    return devices;
}

// Puts the process-wide settings back as they were, since every test of the program shares them.
class SettingsKeeper
{
public:
    SettingsKeeper()
        : mpe (settings.isMpeEnabled()), preload (settings.getPreloadCacheBuffers()),
          readCache (settings.getReadCacheSize()), threads (settings.getReadCacheThreads()),
          font (settings.getExtraFontHeight())
    {
    }

    ~SettingsKeeper()
    {
        settings.setMpeEnabled (mpe);
        settings.setPreloadCacheBuffers (preload);
        settings.setReadCacheSize (readCache);
        settings.setReadCacheThreads (threads);
        settings.setExtraFontHeight (font);
    }

    QVSettings& settings = QVSettings::getInstance();

private:
    const bool mpe;
    const int preload, readCache, threads, font;
};

// The panel at the editor's default size, in the mode the fixture puts in place.
struct SettingsPanelFixture
{
    explicit SettingsPanelFixture (bool standaloneProgram) : mode (standaloneProgram) {}

    virtual ~SettingsPanelFixture() = default;

    virtual QVManager& manager() = 0;

    QVSettingsPanel& open()
    {
        panel = std::make_unique<QVSettingsPanel> (manager());
        panel->setBounds (0, 0, 1024, 768);
        return *panel;
    }

    QVMidiManager& midi() { return manager().getMidiManager(); }

    // Gives the MIDI manager these lists and tells its listeners what changed, as a device poll would.
    // The source stays the manager's: a test may change its lists and poll again.
    FakeMidiDevices& listMidiDevices (juce::Array<juce::MidiDeviceInfo> inputs,
                                      juce::Array<juce::MidiDeviceInfo> outputs = {})
    {
        auto source = std::make_unique<FakeMidiDevices>();
        auto& listed = *source;
        midi().setDeviceSource (std::move (source)); // takes the empty lists without a word
        listed.inputs = std::move (inputs);
        listed.outputs = std::move (outputs);
        midi().pollDevices();
        return listed;
    }

    QVProgramMode::Scoped mode;
    SettingsKeeper keeper;
    std::shared_ptr<QVImages> images = QVImages::getShared();
    std::unique_ptr<QVSettingsPanel> panel;
};

// A plug-in: the processor alone, no holder.
struct PluginSettingsFixture : SettingsPanelFixture
{
    PluginSettingsFixture() : SettingsPanelFixture (false) {}
    ~PluginSettingsFixture() override { panel.reset(); }

    QVManager& manager() override { return processor.getManager(); }

    QVProcessor processor;
};

// The standalone program on fake audio devices: a holder whose device manager offers two device types,
// the first of which plays on its first device.
struct StandaloneSettingsFixture : SettingsPanelFixture
{
    static void twoTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
    {
        types.add (new tessellon::test::FakeAudioDeviceType (
            "Fake ALSA", { "Speakers", "Headphones", "Busy card" }, { "Busy card" }));
        types.add (new tessellon::test::FakeAudioDeviceType ("Fake JACK", { "system", "bridge" }));
    }

    explicit StandaloneSettingsFixture (tessellon::test::FakeHolderDevices::TypeMaker types = twoTypes)
        : SettingsPanelFixture (true)
    {
        auto fake = std::make_unique<tessellon::test::FakeHolderDevices> (std::move (types));
        devices = fake.get();
        holder = std::make_unique<QVStandaloneHolder> (std::move (fake));
    }

    ~StandaloneSettingsFixture() override { panel.reset(); }

    QVManager& manager() override { return holder->getManager(); }

    QVSettingsPanel& openWithHolder()
    {
        auto& opened = open();
        opened.setStandaloneHolder (holder.get());
        opened.updateAudioDeviceList();
        return opened;
    }

    juce::AudioDeviceManager& deviceManager() { return holder->getDeviceManager(); }

    juce::String currentDeviceName()
    {
        const auto* device = deviceManager().getCurrentAudioDevice();
        return device != nullptr ? device->getName() : juce::String();
    }

    tessellon::test::FakeHolderDevices* devices = nullptr;
    std::unique_ptr<QVStandaloneHolder> holder;
};

// A click of the left button on a component, pressed and released in its middle.
inline void click (juce::Component& component)
{
    const auto centre = component.getLocalBounds().getCentre().toFloat();
    component.mouseDown (tessellon::test::mouseEvent (component, centre));
    component.mouseUp (tessellon::test::mouseEvent (component, centre));
}
} // namespace tessellon::test
