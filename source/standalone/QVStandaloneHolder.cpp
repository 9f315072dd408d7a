/*
 * Runs the plug-in's processor as a program of its own: the constructor creates it, joins it to an
 * audio device through the player, restores the saved settings and then builds the editor. Audio
 * callbacks arrive at the holder and pass on to the player, while MIDI inputs are attached to the
 * player itself through the replaceable Devices object. Settings travel as one XML file, so
 * loadSettings() and saveSettings() must agree on its tags and attributes. The destructor takes
 * these links apart before the objects they join go away.
 */
#include "standalone/QVStandaloneHolder.h"

#include "core/QVEditorState.h"
#include "core/QVManager.h"
#include "core/QVMidiManager.h"
#include "core/QVProcessor.h"
#include "kiln/RegularFile.h"
#include "kiln/Utf8Text.h"
#include "kiln/XmlReader.h"
#include "panels/QVSettingsPanel.h"

namespace
{
// Set by the constructor; the destructor clears it only if it still points to the holder being
// destroyed, so a later holder stays registered.
QVStandaloneHolder* instance = nullptr;

// Searches depth first, testing a component before its children, and gives the first panel found
// or null.
QVSettingsPanel* findSettingsPanel (juce::Component& component)
{
    if (auto* panel = dynamic_cast<QVSettingsPanel*> (&component))
        return panel;

    for (auto* child : component.getChildren())
        if (auto* panel = findSettingsPanel (*child))
            return panel;

    return nullptr;
}
} // namespace

//==============================================================================
void QVStandaloneHolder::Devices::createAudioDeviceTypes (juce::AudioDeviceManager& deviceManager,
                                                          juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    // The qualified name skips virtual dispatch, so an override in the given manager that forwards
    // here cannot call itself without end.
    deviceManager.juce::AudioDeviceManager::createAudioDeviceTypes (types);
}

bool QVStandaloneHolder::Devices::enableMidiInput (juce::AudioDeviceManager& deviceManager,
                                                   const juce::String& identifier,
                                                   juce::MidiInputCallback& callback)
{
    deviceManager.setMidiInputDeviceEnabled (identifier, true);

    // The device manager adds the callback only for an input it could open.
    deviceManager.addMidiInputDeviceCallback (identifier, &callback);
    // Asked afterwards because enabling reports no result itself; false means the input could not
    // be opened.
    return deviceManager.isMidiInputDeviceEnabled (identifier);
}

void QVStandaloneHolder::Devices::disableMidiInput (juce::AudioDeviceManager& deviceManager,
                                                    const juce::String& identifier,
                                                    juce::MidiInputCallback& callback)
{
    // The reverse of enabling: the callback is detached before the input is closed.
    deviceManager.removeMidiInputDeviceCallback (identifier, &callback);
    deviceManager.setMidiInputDeviceEnabled (identifier, false);
}

bool QVStandaloneHolder::Devices::isMidiInputEnabled (const juce::AudioDeviceManager& deviceManager,
                                                      const juce::String& identifier) const
{
    return deviceManager.isMidiInputDeviceEnabled (identifier);
}

//==============================================================================
QVStandaloneHolder::QVStandaloneHolder (std::unique_ptr<Devices> devicesToUse)
    : devices (devicesToUse != nullptr ? std::move (devicesToUse) : std::make_unique<Devices>())
{
    instance = this;
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;

    // The type is picked up by the next AudioProcessor constructed, so it has to be set before
    // createPluginFilter() and put back afterwards, or processors created later would count as
    // standalone too.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    processor.reset (dynamic_cast<QVProcessor*> (createPluginFilter()));
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    jassert (processor != nullptr);

    manager = &processor->getManager();
    playhead = &processor->getPlayhead();
    stateFile = getDefaultStateFile();

    // Only "Output": the standalone program has nowhere to send the layer buses.
    processor->disableNonMainBuses();
    // Gives the processor a rate and block size even when no device ever starts.
    processor->setRateAndBufferSizeDetails (initialSampleRate, initialBlockSize);

    // No device at all (a server, a CI machine) is no error here: the program runs silent.
    deviceManager.addAudioCallback (this);
    // The callback is already registered, so a device opened here announces itself to the player
    // first; setProcessor() can then prepare the processor with that device's rate and block size.
    deviceManager.initialise (0, getNumMainOutputs(), nullptr, true);
    player.setProcessor (processor.get());

    // Comes before the editor is created, so that the saved editor size is already in the manager
    // by then.
    loadSettings();

    editor.reset (processor->createEditorIfNeeded());

    if (editor != nullptr)
        if (auto* panel = findSettingsPanel (*editor))
            panel->setStandaloneHolder (this);
}

QVStandaloneHolder::~QVStandaloneHolder()
{
    // JUCE expects the processor to be told while the editor still exists, as it keeps a pointer
    // to its active editor.
    if (editor != nullptr)
        processor->editorBeingDeleted (editor.get());

    // From here on the device no longer calls this object. The loop below goes to the Devices
    // object directly, because setMidiInputEnabled() would change the list being walked.
    deviceManager.removeAudioCallback (this);

    // No MIDI input may reach the player once it is gone.
    for (const auto& identifier : playerMidiInputs)
        devices->disableMidiInput (deviceManager, identifier, player);

    player.setProcessor (nullptr);

    if (instance == this)
        instance = nullptr;
}

QVStandaloneHolder* QVStandaloneHolder::getInstance() noexcept
{
    return instance;
}

juce::File QVStandaloneHolder::getDefaultStateFile()
{
    // Only builds the path; the folder is created when settings are first saved.
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Corvantis")
        .getChildFile ("Tessellon")
        .getChildFile ("state.qvx");
}

int QVStandaloneHolder::getNumMainOutputs() const
{
    return processor->getMainBusNumOutputChannels();
}

//==============================================================================
void QVStandaloneHolder::audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                                           int numInputChannels,
                                                           float* const* outputChannelData,
                                                           int numOutputChannels, int numSamples,
                                                           const juce::AudioIODeviceCallbackContext& context)
{
    player.audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels, outputChannelData,
                                             numOutputChannels, numSamples, context);
}

void QVStandaloneHolder::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    player.audioDeviceAboutToStart (device);
    // Looked up at each device start; with no default output this is null and the player sends no
    // MIDI out.
    player.setMidiOutput (deviceManager.getDefaultMidiOutput());
}

void QVStandaloneHolder::audioDeviceStopped()
{
    player.audioDeviceStopped();
}

//==============================================================================
void QVStandaloneHolder::setMidiInputEnabled (const juce::String& identifier, bool enabled)
{
    // JUCE takes an empty identifier for a callback as "every enabled input", so it must not get
    // through.
    if (identifier.isEmpty())
        return;

    if (enabled)
    {
        // Only an input that really opened is listed, which is what the destructor later detaches.
        if (devices->enableMidiInput (deviceManager, identifier, player))
            playerMidiInputs.addIfNotAlreadyThere (identifier);
    }
    else
    {
        devices->disableMidiInput (deviceManager, identifier, player);
        playerMidiInputs.removeString (identifier);
    }
}

bool QVStandaloneHolder::isMidiInputEnabled (const juce::String& identifier) const
{
    return identifier.isNotEmpty() && devices->isMidiInputEnabled (deviceManager, identifier);
}

// The identifier is tried against the whole list before any name is. With "a1" and "Keys" saved,
// and "b2"/"Keys" and "a1"/"Pads" available, the result is "a1"; once "a1" is gone, the name gives
// "b2". Among equal names the first wins, and no match gives an empty string.
juce::String QVStandaloneHolder::findMidiInput (const juce::String& identifier, const juce::String& name,
                                                const juce::Array<juce::MidiDeviceInfo>& available)
{
    if (identifier.isNotEmpty())
        for (const auto& device : available)
            if (device.identifier == identifier)
                return device.identifier;

    if (name.isNotEmpty())
        for (const auto& device : available)
            if (device.name == name)
                return device.identifier;

    return {};
}

//==============================================================================
void QVStandaloneHolder::loadSettings()
{
    // The parser returns what it read of a file cut short inside the root's attributes; such a file
    // never ends with the close of the root, and counts as unreadable.
    const auto data = kiln::RegularFile::load (stateFile, kiln::XmlReader::maxFileBytes);
    // Without a readable file, everything the constructor set up stays as it is.
    if (!data.has_value())
        return;

    const auto text = kiln::Utf8Text::decode (data->getData(), data->getSize());
    // The decoded text serves this check only; the parser gets the raw bytes. Trailing white space
    // is allowed, and an empty file stops here too.
    if (!text.trimEnd().endsWithChar ('>'))
        return;

    const auto root = kiln::XmlReader::parse (data->getData(), data->getSize());

    if (root == nullptr || !root->hasTagName (QVManager::stateRootTag))
        return;

    // Applied before "Settings" is looked for, so the size is restored even from a file without
    // that element.
    manager->getEditorState().setSize (root->getIntAttribute ("e-width", QVEditorState::defaultWidth),
                                       root->getIntAttribute ("e-height", QVEditorState::defaultHeight));

    const auto* settings = root->getChildByName ("Settings");
    if (settings == nullptr)
        return;

    // A device that is gone gives the default one.
    deviceManager.initialise (0, getNumMainOutputs(), nullptr, true,
                              settings->getStringAttribute ("audio-device"), nullptr);

    auto& midiManager = manager->getMidiManager();
    midiManager.loadFromXml (settings->getChildByName ("Midi"));

    if (const auto* inputs = settings->getChildByName ("MIDI-Inputs"))
    {
        const auto available = midiManager.getDeviceSource().getInputs();

        for (const auto* input : inputs->getChildIterator())
        {
            // The element's text holds the identifier and its attribute the name, as
            // saveSettings() writes them.
            const auto identifier =
                findMidiInput (input->getAllSubText().trim(), input->getStringAttribute ("name"), available);

            // An input that is not connected now is skipped.
            if (identifier.isNotEmpty())
                setMidiInputEnabled (identifier, true);
        }
    }
}

bool QVStandaloneHolder::saveSettings()
{
    juce::XmlElement root (QVManager::stateRootTag);
    root.setAttribute ("pv", QVManager::productVersion);

    const auto& editorState = manager->getEditorState();
    root.setAttribute ("e-width", editorState.getWidth());
    root.setAttribute ("e-height", editorState.getHeight());

    auto* settings = root.createNewChildElement ("Settings");

    const auto* device = deviceManager.getCurrentAudioDevice();
    // With no open device, or one without a name, the default name is stored, so the attribute is
    // never empty for lack of a device.
    settings->setAttribute ("audio-device", device != nullptr && device->getName().isNotEmpty()
                                                ? device->getName()
                                                : juce::String (defaultDeviceName));

    auto& midiManager = manager->getMidiManager();
    midiManager.saveToXml (settings->createNewChildElement ("Midi"));

    // The name goes along with the identifier, which may differ on the next run.
    auto* inputs = settings->createNewChildElement ("MIDI-Inputs");
    for (const auto& input : midiManager.getDeviceSource().getInputs())
    {
        // Only inputs present and open at this moment are written; others drop out of the file.
        if (!isMidiInputEnabled (input.identifier))
            continue;

        auto* entry = inputs->createNewChildElement ("I");
        entry->setAttribute ("name", input.name);
        entry->addTextElement (input.identifier);
    }

    return replaceFile (stateFile,
                        [&root] (juce::OutputStream& out)
                        {
                            // Write errors are not reported here; they show in the stream's
                            // status, which replaceFile() checks.
                            root.writeTo (out);
                            return true;
                        });
}

// Writes to a temporary file beside the target and swaps it in only when complete, so a failed
// write leaves the old file untouched.
bool QVStandaloneHolder::replaceFile (const juce::File& target,
                                      const std::function<bool (juce::OutputStream&)>& write)
{
    if (!target.getParentDirectory().createDirectory())
        return false;

    // Removed by its destructor unless it was moved into place.
    const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        // The inner scope closes the stream before the file is moved.
        juce::FileOutputStream out (temporary.getFile());

        if (!out.openedOk() || !write (out))
            return false;

        // Buffered bytes must reach the disk first, or a full disk could go unnoticed by the
        // status check.
        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}
