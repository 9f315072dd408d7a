/*
 * Builds the settings page and links each control to the object that owns its value: the global
 * settings, the MIDI manager, the library manager, the editor state or the audio device manager. A
 * user's choice goes out through onClick, onDragEnd, onValueChange or comboBoxChanged, and changes
 * made elsewhere come back through the listener methods. Some controls exist in just one mode,
 * audio device and MIDI inputs in the standalone program and the ARP output otherwise, so their
 * pointers may be null and are tested before use. The audio device list needs setStandaloneHolder
 * first and then updateAudioDeviceList. Labels have no components: paint places them beside the
 * bounds that resized gave the controls.
 */
#include "panels/QVSettingsPanel.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include "controls/QVValueSlider.h"
#include "core/QVManager.h"
#include "core/QVModel.h"
#include "core/QVPopupController.h"
#include "core/QVProcessor.h"
#include "core/QVProgramMode.h"
#include "core/QVSettings.h"
#include "core/QVUndoHistory.h"
#include "kiln/File.h"
#include "kiln/Percent.h"
#include "library/QVLibraryManager.h"
#include "resources/QVFonts.h"
#include "resources/QVImages.h"
#include "sampler/QVReadCache.h"
#include "sampler/QVSoundFilePool.h"

using kiln::percentOf;
using kiln::truncatedPercentOf;

namespace
{
const juce::Colour greyText{ 147, 149, 170 };
const juce::Colour panelFill{ 55, 54, 69 };
const juce::Colour darkFill{ 37, 37, 47 };

// The boxes in the output rows are not members of the panel, so comboBoxChanged recognises them by
// component ID: one of these prefixes followed by the row number. "OC2" is the channel box of row
// 2, the third row. The two prefixes must stay different and must not end in a digit.
constexpr const char* outputDeviceIdPrefix = "OD";
constexpr const char* outputChannelIdPrefix = "OC";

void styleToggle (QVTextButton& button)
{
    button.setClickingTogglesState (true);
    button.fontHeight = 32.0f;
    button.bodyOnColour = juce::Colour (93, 91, 115);
    button.textColour = greyText;
    button.textOnColour = juce::Colours::white;
    button.downInset = 10.0f;
    button.insetX = 0.0f;
    button.insetY = 0.0f;
    button.cornerSize = 20.0f;
}

// A list row's device, or an empty one past the end of the list.
juce::MidiDeviceInfo deviceAt (const juce::Array<juce::MidiDeviceInfo>& devices, int row)
{
    return juce::isPositiveAndBelow (row, devices.size()) ? devices.getReference (row)
                                                          : juce::MidiDeviceInfo();
}
} // namespace

//==============================================================================
QVSettingsPanel::MidiOutputsListItem::MidiOutputsListItem()
{
    lookAndFeel.boxInset = 0.0f;
    lookAndFeel.cornerSize = 20.0f;
    lookAndFeel.pointerX = 74.05610f;
    lookAndFeel.fontHeight = 32.0f;
    lookAndFeel.showPointer = false;

    // The row itself lets clicks through, while its two boxes still receive theirs.
    setInterceptsMouseClicks (false, true);

    deviceBox.setColour (juce::ComboBox::textColourId, greyText);
    deviceBox.setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (deviceBox);

    channelBox.setLookAndFeel (&lookAndFeel);
    channelBox.setColour (juce::ComboBox::textColourId, greyText);
    // Item IDs equal the channel numbers, which lets refreshComponentForRow select a slot's
    // channel directly. The item index is one lower, and comboBoxChanged adds the one back.
    for (int channel = 1; channel <= 16; ++channel)
        channelBox.addItem ("Ch. " + juce::String (channel), channel);
    channelBox.setSelectedId (1, juce::dontSendNotification);
    addAndMakeVisible (channelBox);
}

void QVSettingsPanel::MidiOutputsListItem::resized()
{
    const auto W = (float)getWidth();
    // The limits here and below keep sizes from going negative in a very small row: the channel
    // box is placed first from the right, then the gap takes at most what remains, and the device
    // box gets the rest, possibly nothing.
    const auto inset = truncatedPercentOf ((float)getHeight(), 11.0f);
    const auto height = juce::jmax (0, getHeight() - 2 * inset);

    const auto channelWidth = juce::jmin (getWidth(), truncatedPercentOf (W, 21.8785f));
    channelBox.setBounds (getWidth() - channelWidth, inset, channelWidth, height);

    const auto remaining = getWidth() - channelWidth;
    const auto gap = juce::jmin (remaining, truncatedPercentOf (W, 2.56075f));
    deviceBox.setBounds (0, inset, remaining - gap, height);
}

//==============================================================================
QVSettingsPanel::MidiInputsListModel::MidiInputsListModel (QVSettingsPanel& owner)
    : panel (&owner), midiManager (owner.midiManager)
{
}

int QVSettingsPanel::MidiInputsListModel::getNumRows()
{
    // The count is read live from the MIDI manager, so the list box has to be told when the
    // devices change; midiInputsChanged does that.
    return midiManager->inputDevices.size();
}

void QVSettingsPanel::MidiInputsListModel::paintListBoxItem (int row, juce::Graphics& g, int width,
                                                             int height, bool)
{
    const auto device = deviceAt (midiManager->inputDevices, row);
    const auto h = (float)height;

    // The mark for an enabled input depends on the standalone host, so no row has one until
    // setStandaloneHolder has supplied it.
    if (auto* holder = panel->standaloneHolder;
        holder != nullptr && holder->isMidiInputEnabled (device.identifier))
    {
        g.setColour (juce::Colour (170, 182, 189));
        // A square as high as the row is shrunk by 0.35 of the height on each side, leaving a dot
        // 0.3 of the height wide. In a row 40 high the square spans 12 to 52, the dot 26 to 38,
        // and the text starts at 60.
        g.fillEllipse (juce::Rectangle<float> (0.3f * h, 0.0f, h, h).reduced (0.35f * h));
    }

    g.setFont (QVFonts::getSemiBoldFont (0.4f * h, 0.1f));
    g.setColour (greyText);
    const auto left = juce::roundToInt (1.5f * h);
    g.drawText (device.name, juce::Rectangle<int> (left, 0, juce::jmax (0, width - left), height),
                juce::Justification::centredLeft, true);
}

void QVSettingsPanel::MidiInputsListModel::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    // The list may have shrunk since the row was drawn: a row without a device does nothing.
    const auto device = deviceAt (midiManager->inputDevices, row);
    auto* holder = panel->standaloneHolder;

    // An empty identifier is what deviceAt returns for a row past the end, so this test also
    // covers a stale click.
    if (holder == nullptr || device.identifier.isEmpty())
        return;

    // The enabled state is kept by the host and not copied here. The repaint afterwards makes
    // paintListBoxItem ask for it again, so the dot shows what the host reports rather than what
    // was requested.
    holder->setMidiInputEnabled (device.identifier, !holder->isMidiInputEnabled (device.identifier));

    if (panel->midiInputsList != nullptr)
        panel->midiInputsList->repaintRow (row);
}

//==============================================================================
juce::Component* QVSettingsPanel::MidiOutputsListModel::refreshComponentForRow (int row, bool,
                                                                                juce::Component* existing)
{
    // The list box hands over the row's previous component and takes ownership of whatever is
    // returned. A component that is not returned must therefore be deleted here, and one that is
    // returned must not be. An existing item is reused and just refilled.
    auto* item = dynamic_cast<MidiOutputsListItem*> (existing);

    if (!juce::isPositiveAndBelow (row, numRows))
    {
        // The panel is taken off both boxes before the item that owns them is deleted.
        if (item != nullptr)
        {
            item->deviceBox.removeListener (panel);
            item->channelBox.removeListener (panel);
        }

        delete existing;
        return nullptr;
    }

    if (item == nullptr)
    {
        // Reached with no component or with one of another type; deleting a null pointer does
        // nothing.
        delete existing;
        item = new MidiOutputsListItem();
        // The ID is the one link from a box back to its output slot, so it must be set before the
        // user can change the box. It is given once, when the item is created.
        item->deviceBox.setComponentID (outputDeviceIdPrefix + juce::String (row));
        item->channelBox.setComponentID (outputChannelIdPrefix + juce::String (row));
        item->deviceBox.addListener (panel);
        item->channelBox.addListener (panel);
    }

    const auto& midiManager = *panel->midiManager;
    const auto& slot = midiManager.outputSlots[(size_t)row];
    auto& deviceBox = item->deviceBox;

    // The device list is rebuilt at each refresh. Clearing and selecting without notification
    // keeps this from reaching comboBoxChanged, where it would be taken for a user's choice and
    // overwrite the slot.
    deviceBox.clear (juce::dontSendNotification);
    deviceBox.addItem ("-", 1);

    for (int i = 0; i < midiManager.outputDevices.size(); ++i)
    {
        const auto& device = midiManager.outputDevices.getReference (i);
        // ID 1 is the "-" entry and device i gets ID i + 2, since 0 means no selection in a
        // ComboBox. The first device thus has ID 2 and item index 1, and comboBoxChanged passes on
        // that index, with 0 standing for "-".
        deviceBox.addItem (device.name, i + 2);

        // Both name and identifier must match, so two devices sharing a name are still told apart.
        if (device.name == slot.device.name && device.identifier == slot.device.identifier)
            deviceBox.setSelectedId (i + 2, juce::dontSendNotification);
    }

    // No device matched, either because none is assigned or because the assigned one is not in the
    // list. The box shows "-", but the slot itself is left as it is.
    if (deviceBox.getSelectedId() == 0)
        deviceBox.setSelectedId (1, juce::dontSendNotification);

    item->channelBox.setSelectedId ((int)slot.channel, juce::dontSendNotification);
    return item;
}

//==============================================================================
QVSettingsPanel::QVSettingsPanel (QVManager& owner)
    : standalone (QVProgramMode::isStandalone()), manager (owner), midiManager (&owner.getMidiManager())
{
    auto& settings = QVSettings::getInstance();

    comboLAF.boxInset = 0.0f;
    comboLAF.cornerSize = 20.0f;
    comboLAF.pointerX = 74.05610f;
    comboLAF.fontHeight = 32.0f;
    comboLAF.headerColour = greyText;

    deviceComboLAF.boxInset = 0.0f;
    deviceComboLAF.cornerSize = 20.0f;
    deviceComboLAF.showPointer = false;
    deviceComboLAF.fontHeight = 32.0f;
    deviceComboLAF.measureItemWidth = true;

    addAndMakeVisible (mpeButton);
    styleToggle (mpeButton);
    mpeButton.onClick = [this] { mpeClicked(); };
    // Setting the state silently does not run onClick, so mpeClicked is called by hand to set the
    // button's text. That call also stores the setting again and notifies the manager's listeners,
    // so building the panel sends one mpeModeChanged.
    mpeButton.setToggleState (settings.isMpeEnabled(), juce::dontSendNotification);
    mpeClicked();

    inputChannelBox.setColour (juce::ComboBox::textColourId, greyText);
    inputChannelBox.setLookAndFeel (&comboLAF);
    inputChannelBox.addListener (this);
    // The item index is the value the MIDI manager holds: 0 for OMNI and 1 to 16 for a single
    // channel. IDs are one higher, so channel 5 has ID 6 and index 5. Inserting an item before
    // these would shift the stored meaning.
    inputChannelBox.addItem ("OMNI", 1);
    for (int channel = 1; channel <= 16; ++channel)
        inputChannelBox.addItem (juce::String (channel), channel + 1);
    inputChannelBox.setSelectedItemIndex (midiManager->inputChannel.load(), juce::dontSendNotification);
    addAndMakeVisible (inputChannelBox);

    if (standalone)
    {
        // The box stays empty here because the device manager arrives later with
        // setStandaloneHolder; updateAudioDeviceList fills it.
        audioDeviceBox = std::make_unique<juce::ComboBox>();
        audioDeviceBox->setColour (juce::ComboBox::textColourId, greyText);
        audioDeviceBox->setJustificationType (juce::Justification::centred);
        audioDeviceBox->addListener (this);
        audioDeviceBox->setLookAndFeel (&deviceComboLAF);
        addAndMakeVisible (*audioDeviceBox);

        inputsModel = std::make_unique<MidiInputsListModel> (*this);
        midiInputsList = std::make_unique<juce::ListBox> ("midiInputs", inputsModel.get());
        midiInputsList->setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
        midiInputsList->setColour (juce::ListBox::textColourId, greyText);
        midiInputsList->getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId,
                                                          juce::Colour (111, 111, 111));
        addAndMakeVisible (*midiInputsList);
    }
    else
    {
        arpOutputBox = std::make_unique<juce::ComboBox>();
        for (int arp = 1; arp <= 4; ++arp)
            arpOutputBox->addItem ("ARP " + juce::String (arp), arp);
        arpOutputBox->addItem ("ALL", 5);
        // arpOutput is a zero-based item index and IDs start at 1, hence the added one: "ARP 3" is
        // value 2 and ID 3, "ALL" is value 4 and ID 5. comboBoxChanged stores the index again.
        arpOutputBox->setSelectedId ((int)midiManager->arpOutput + 1, juce::dontSendNotification);
        arpOutputBox->addListener (this);
        arpOutputBox->setColour (juce::ComboBox::textColourId, greyText);
        arpOutputBox->setLookAndFeel (&comboLAF);
        addAndMakeVisible (*arpOutputBox);
    }

    midiOutputsList.setModel (&outputsModel);
    midiOutputsList.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (midiOutputsList);

    // The pending notifications reach the handlers once and hand the same ranges back, which the MIDI
    // manager ignores, so opening the editor never disturbs sounding MPE notes.
    using Midi = QVMidiManager::Values;
    for (auto [box, value, range] : { std::tuple (&mpePitchBendBox, &Midi::perNotePitchBendRange,
                                                  midiManager->getPerNotePitchBendRange()),
                                      std::tuple (&masterPitchBendBox, &Midi::masterPitchBendRange,
                                                  midiManager->getMasterPitchBendRange()) })
    {
        QVValueSlider::setUp (box->getSlider(), *value);
        box->getSlider().setValue (range, juce::sendNotificationAsync);
        addAndMakeVisible (*box);
    }

    // These handlers are assigned after the values are set. That works because an asynchronous
    // notification is delivered later from the message loop, when the handlers are in place.
    mpePitchBendBox.getSlider().onValueChange = [this]
    { midiManager->setPerNotePitchBendRange (juce::roundToInt (mpePitchBendBox.getSlider().getValue())); };
    masterPitchBendBox.getSlider().onValueChange = [this]
    { midiManager->setMasterPitchBendRange (juce::roundToInt (masterPitchBendBox.getSlider().getValue())); };

    // The button is created only where the platform offers JUCE's pairing dialogue; elsewhere the
    // pointer stays null and resized skips it.
    if (standalone && juce::BluetoothMidiDevicePairingDialogue::isAvailable())
    {
        bluetoothButton = std::make_unique<QVTextButton> (juce::Colours::transparentBlack);
        bluetoothButton->setButtonText ("BLUETOOTH");
        bluetoothButton->insetX = 0.0f;
        bluetoothButton->insetY = 0.0f;
        bluetoothButton->fontHeight = 27.0f;
        bluetoothButton->justification = juce::Justification::centredRight;
        bluetoothButton->textOnColour = juce::Colour (58, 197, 255);
        bluetoothButton->drawBody = false;
        bluetoothButton->showImage = true;
        bluetoothButton->onImage = QVImages::getDrawable ("bluetooth_on");
        bluetoothButton->offImage = QVImages::getDrawable ("bluetooth_off");
        bluetoothButton->imageX = 6.0f;
        bluetoothButton->imageInset = 38.0f;
        bluetoothButton->onClick = [] { juce::BluetoothMidiDevicePairingDialogue::open(); };
        addAndMakeVisible (*bluetoothButton);
    }

    // The text cannot be edited: the location changes through the chooser or the reset button, and
    // the field just displays the library manager's path.
    libraryLocationEditor.setReadOnly (true);
    libraryLocationEditor.setMultiLine (false, false);
    libraryLocationEditor.setJustification (juce::Justification::centredLeft);
    libraryLocationEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    libraryLocationEditor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    libraryLocationEditor.setColour (juce::TextEditor::focusedOutlineColourId,
                                     juce::Colours::transparentBlack);
    libraryLocationEditor.setColour (juce::TextEditor::textColourId, greyText);
    libraryLocationEditor.setColour (juce::TextEditor::highlightColourId,
                                     juce::Colour (204, 208, 213).withAlpha (0.2f));
    libraryLocationEditor.setColour (juce::CaretComponent::caretColourId, greyText);
    addAndMakeVisible (libraryLocationEditor);

    chooseLocationButton.setButtonText (juce::String (juce::CharPointer_UTF8 ("\xc2\xb7\xc2\xb7\xc2\xb7")));
    chooseLocationButton.drawBody = false;
    chooseLocationButton.textColour = greyText;
    chooseLocationButton.textOnColour = juce::Colours::white;
    chooseLocationButton.fontHeight = 50.0f;
    chooseLocationButton.onClick = [this] { chooseLibraryLocation(); };
    addAndMakeVisible (chooseLocationButton);

    resetLocationButton.imageInset = 24;
    resetLocationButton.setImages (QVImages::getDrawable ("reset_mod_off"), nullptr,
                                   QVImages::getDrawable ("reset_mod_on"));
    resetLocationButton.onClick = [this]
    { manager.getLibraryManager().setLibraryPath (kiln::File (QVLibraryManager::getDefaultLibraryPath())); };
    addAndMakeVisible (resetLocationButton);

    // The callback captures this panel, so the destructor has to clear it. The direct call after
    // it shows the path that is already set.
    manager.getLibraryManager().onLibraryPathChanged = [this] { showLibraryPath(); };
    showLibraryPath();

    addAndMakeVisible (fontSizeSelector);

    QVValueSlider::setUp (preloadBuffersBox.getSlider(), QVSettings::Values::preloadCacheBuffers);
    // These three sliders have no onValueChange handler here, so the notification of the initial
    // value does not store a setting or rebuild a cache.
    preloadBuffersBox.getSlider().setValue (settings.getPreloadCacheBuffers(), juce::sendNotificationAsync);
    QVValueSlider::setUp (readCacheBox.getSlider(), QVSettings::Values::readCacheSize);
    readCacheBox.getSlider().setTextValueSuffix (" MB");
    readCacheBox.getSlider().setValue (settings.getReadCacheSize(), juce::sendNotificationAsync);
    QVValueSlider::setUp (threadsBox.getSlider(), QVSettings::Values::readCacheThreads);
    threadsBox.getSlider().setValue (settings.getReadCacheThreads(), juce::sendNotificationAsync);

    // Applied when a drag ends (the framework reports a typed value as a drag too): the caches are
    // rebuilt once per choice, not at every step on the way.
    preloadBuffersBox.getSlider().onDragEnd = [this]
    {
        // The setting is stored first because none of the calls after it is given the new number.
        // The model's preloads are then updated before the pool is asked to request them all, and
        // the prefetch count comes last. Keep this order when adding a step.
        QVSettings::getInstance().setPreloadCacheBuffers (
            juce::roundToInt (preloadBuffersBox.getSlider().getValue()));
        manager.getModel().updatePreloads();
        manager.getSoundFilePool().requestAllPreloads();
        manager.getReadCache().updatePrefetchCount();
    };
    readCacheBox.getSlider().onDragEnd = [this]
    {
        QVSettings::getInstance().setReadCacheSize (juce::roundToInt (readCacheBox.getSlider().getValue()));
        // The size is applied before the prefetch count is updated, so that the count is worked
        // out against the resized cache.
        manager.getReadCache().updateCacheSize();
        manager.getReadCache().updatePrefetchCount();
    };
    threadsBox.getSlider().onDragEnd = [this]
    {
        QVSettings::getInstance().setReadCacheThreads (juce::roundToInt (threadsBox.getSlider().getValue()));
        manager.getReadCache().updateThreadCount();
    };

    for (auto* box : { &preloadBuffersBox, &readCacheBox, &threadsBox })
        addAndMakeVisible (*box);

    for (auto* box :
         { &mpePitchBendBox, &masterPitchBendBox, &preloadBuffersBox, &readCacheBox, &threadsBox })
        restyle (*box);

    styleToggle (showMappedRangeButton);
    // The click changes just the editor state. The button's "ON" or "OFF" text is set in
    // mapLinesChanged, which the state reaches through the listener registered below.
    showMappedRangeButton.onClick = [this]
    { manager.getEditorState().setMapLines (showMappedRangeButton.getToggleState()); };
    addAndMakeVisible (showMappedRangeButton);

    initStateButton.setButtonText ("INIT STATE");
    initStateButton.fontHeight = 32.0f;
    initStateButton.insetX = 0.0f;
    initStateButton.insetY = 0.0f;
    initStateButton.cornerSize = 20.0f;
    // The state from before stays as the one step to undo: a single click resets everything.
    initStateButton.onClick = [this]
    { manager.getUndoHistory().pushBeforeReset ([this] { manager.initState(); }); };
    addAndMakeVisible (initStateButton);

    auto& editorState = manager.getEditorState();
    // Shows the current state once by hand, since the panel is not yet a listener. Registration
    // comes last, when all controls exist that the listener methods touch.
    mapLinesChanged (editorState.getMapLines());
    editorState.addListener (this);
    midiManager->addListener (this);
}

QVSettingsPanel::~QVSettingsPanel()
{
    // The MIDI manager, the editor state and the library manager each hold a way back into this
    // panel. All three are cut before the members are destroyed, or a later change would call into
    // a deleted panel.
    midiManager->removeListener (this);
    manager.getEditorState().removeListener (this);
    manager.getLibraryManager().onLibraryPathChanged = nullptr;
}

void QVSettingsPanel::restyle (QVBoxSliderWithTitle& box)
{
    box.getSlider().backgroundColour = panelFill;
    box.getSlider().boxColour = darkFill;
    box.cornerSize = 20.0f;
    box.titleFontHeight = 30.0f;
    box.setOpaque (false);
    box.getLookAndFeelOfSlider().justification = juce::Justification::centred;
}

//==============================================================================
void QVSettingsPanel::setStandaloneHolder (QVStandaloneHost* holder)
{
    // The host and its device manager change together, and a null holder clears both. The repaint
    // brings the enabled dots up to date, but the audio device box is not refilled: that needs a
    // separate call to updateAudioDeviceList.
    standaloneHolder = holder;
    deviceManager = holder != nullptr ? &holder->getDeviceManager() : nullptr;

    if (midiInputsList != nullptr)
        midiInputsList->repaint();
}

void QVSettingsPanel::updateAudioDeviceList()
{
    if (standaloneHolder == nullptr || deviceManager == nullptr || audioDeviceBox == nullptr)
        return;

    // The box, the type names and the map from item ID to type belong together and are rebuilt
    // together. The clearing is silent, so it does not start a device switch.
    audioDeviceBox->clear (juce::dontSendNotification);
    deviceTypeNames.clear();
    deviceTypeOfId.clear();

    const auto* current = deviceManager->getCurrentAudioDevice();
    const auto& types = deviceManager->getAvailableDeviceTypes();
    // Starts at 1 because a ComboBox reserves ID 0 for "nothing selected".
    auto firstId = 1;

    for (int t = 0; t < types.size(); ++t)
    {
        auto* type = types.getUnchecked (t);
        deviceTypeNames.add (type->getTypeName());
        audioDeviceBox->addSectionHeading (type->getTypeName());

        // JUCE requires a scan before the names of a type are read. The false asks for output
        // devices, the kind switchAudioDevice opens.
        type->scanForDevices();
        const auto names = type->getDeviceNames (false);

        for (int i = 0; i < names.size(); ++i)
        {
            audioDeviceBox->addItem (names[i], firstId + i);
            // Keeps the type's index with each ID, because the same device name may appear under
            // several types and the text alone would not tell which was chosen.
            deviceTypeOfId[firstId + i] = t;
        }

        // The type is compared as well as the name, for the same reason. If the open device is not
        // among the scanned names, nothing is selected.
        if (current != nullptr && current->getTypeName() == type->getTypeName())
            if (const auto index = names.indexOf (current->getName()); index >= 0)
                audioDeviceBox->setSelectedId (firstId + index, juce::dontSendNotification);

        // A type with more devices than one range holds takes as many ranges as it needs, so that its
        // last devices never read as the next type's.
        const auto ranges =
            juce::jmax (1, (names.size() + audioDeviceIdsPerType - 1) / audioDeviceIdsPerType);
        // The division rounds up. If a range held 100 IDs, 250 devices would give (250 + 99) / 100
        // = 3 ranges and the next type would start 300 higher. A type with no devices gives 0,
        // which the maximum raises to one range.
        firstId += ranges * audioDeviceIdsPerType;
    }
}

void QVSettingsPanel::switchAudioDevice()
{
    // An ID missing from the map, such as 0 when nothing is selected, leaves the device unchanged.
    const auto type = deviceTypeOfId.find (audioDeviceBox->getSelectedId());

    if (deviceManager == nullptr || type == deviceTypeOfId.end())
        return;

    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = audioDeviceBox->getText();
    // An empty input name opens no input device. A sample rate and buffer size of 0 leave both to
    // the device, so values from the previous one are not forced on it.
    setup.inputDeviceName = {};
    setup.sampleRate = 0.0;
    setup.bufferSize = 0;
    setup.useDefaultInputChannels = true;
    setup.useDefaultOutputChannels = true;

    // Both are read before anything changes, because switching the type already alters the current
    // setup. The type must be switched before the setup is applied, since the device name is
    // looked up within the current type.
    const auto previousType = deviceManager->getCurrentAudioDeviceType();
    const auto previousSetup = deviceManager->getAudioDeviceSetup();

    // Without the device manager's callback lock, which guards itself: a driver thread (ALSA's) calls
    // back holding its own lock and would wait for ours, while stopping the device waits for its lock.
    deviceManager->setCurrentAudioDeviceType (deviceTypeNames[type->second], true);

    // setAudioDeviceSetup returns an error text, so an empty string means the device opened.
    if (deviceManager->setAudioDeviceSetup (setup, true).isEmpty())
        return;

    // A device that would not open leaves the program playing on the one it had, and the box names
    // whatever is open in the end.
    deviceManager->setCurrentAudioDeviceType (previousType, true);
    deviceManager->setAudioDeviceSetup (previousSetup, true);
    // The rebuild selects the open device silently, so going back does not lead into
    // comboBoxChanged and another switch.
    updateAudioDeviceList();
}

//==============================================================================
void QVSettingsPanel::comboBoxChanged (juce::ComboBox* box)
{
    // Boxes that this mode lacks are null pointers. A null argument would compare equal to one of
    // them below, and outside standalone mode switchAudioDevice would then use a box that does not
    // exist.
    if (box == nullptr)
        return;

    // Handled before the processor's callback lock is taken further down: stopping a device can
    // wait for a running audio callback, which may itself be waiting for that lock.
    if (box == audioDeviceBox.get())
    {
        switchAudioDevice();
        return;
    }

    if (box == &inputChannelBox)
    {
        // Nothing selected (a loaded channel out of range) leaves the channel alone.
        if (const auto index = inputChannelBox.getSelectedItemIndex(); index >= 0)
            midiManager->inputChannel = index;
        return;
    }

    // Held to the end of the method, so that the output routing does not change while the
    // processor is in the middle of an audio block.
    const juce::ScopedLock lock (manager.getProcessor().getCallbackLock());

    if (box == arpOutputBox.get())
    {
        midiManager->setArpOutput (box->getSelectedItemIndex());
        return;
    }

    // What remains are the boxes of the output rows. From "OD2" the trailing number gives slot 2,
    // which paint labels "LAYER 3", and the prefix tells device from channel. An ID with no number
    // reads as 0 and is then turned away by the prefix tests.
    const auto id = box->getComponentID();
    const auto layer = id.getTrailingIntValue();

    if (!juce::isPositiveAndBelow (layer, MidiOutputsListModel::numRows))
        return;

    if (id.startsWith (outputDeviceIdPrefix))
        midiManager->setOutputDevice ((std::uint8_t)layer, box->getSelectedItemIndex());
    else if (id.startsWith (outputChannelIdPrefix))
        midiManager->setOutputChannel ((std::uint8_t)layer, box->getSelectedItemIndex() + 1);
}

//==============================================================================
void QVSettingsPanel::mpeClicked()
{
    const auto on = mpeButton.getToggleState();
    mpeButton.setButtonText (on ? "ON" : "OFF");
    // The setting is stored before the listeners are called: mpeModeChanged carries no value, so a
    // listener that looks up the setting finds the new one.
    QVSettings::getInstance().setMpeEnabled (on);
    manager.getListeners().call (&QVManager::Listener::mpeModeChanged);
}

void QVSettingsPanel::chooseLibraryLocation()
{
    // Kept in a member because launchAsync returns at once and the chooser must live until the
    // dialogue is finished. Opening it again replaces the previous one.
    fileChooser = std::make_unique<juce::FileChooser> (
        "Set library location..", manager.getLibraryManager().getLibraryPath().getLocalFile(), juce::String(),
        true, false, this);

    fileChooser->launchAsync (
        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
        [safe = juce::Component::SafePointer<QVSettingsPanel> (this)] (const juce::FileChooser& chooser)
        {
            // The panel may be closed while the dialogue is still open; the SafePointer is then
            // null and the result is dropped.
            if (safe != nullptr)
                safe->libraryLocationChosen (chooser.getURLResult());
        });
}

void QVSettingsPanel::libraryLocationChosen (const juce::URL& result)
{
    // A cancelled dialogue gives an empty result, which is no error and shows no message.
    if (result.isEmpty())
        return;

    // Only an existing local path is accepted. Anything else leaves the library where it was and
    // shows the path, or the URL without its parameters, in a message.
    if (result.isLocalFile() && result.getLocalFile().exists())
    {
        manager.getLibraryManager().setLibraryPath (kiln::File (result, result.getLocalFile()));
        return;
    }

    manager.getPopupController().addPopupMessage (
        QVPopupType::libraryLocationFailed,
        "Failed to set the library location. This folder does not exist:\r\n\r\n" +
            (result.isLocalFile() ? result.getLocalFile().getFullPathName() : result.toString (false)),
        {}, nullptr);
}

void QVSettingsPanel::showLibraryPath()
{
    libraryLocationEditor.setText (manager.getLibraryManager().getLibraryPath().getFullPathName(), true);
}

//==============================================================================
void QVSettingsPanel::perNotePitchBendRangeChanged (int range)
{
    // Set silently, here and for the master range below: the value comes from the MIDI manager,
    // and a notification would send it straight back through onValueChange.
    mpePitchBendBox.getSlider().setValue (range, juce::dontSendNotification);
}

void QVSettingsPanel::masterPitchBendRangeChanged (int range)
{
    masterPitchBendBox.getSlider().setValue (range, juce::dontSendNotification);
}

void QVSettingsPanel::midiInputsChanged()
{
    // The notification passes through comboBoxChanged, which stores the same index again.
    inputChannelBox.setSelectedItemIndex (midiManager->inputChannel.load(), juce::sendNotificationAsync);

    if (midiInputsList != nullptr)
    {
        // updateContent picks up a changed number of rows. The repaint is needed as well, because
        // names and enabled dots can change while the number stays the same.
        midiInputsList->updateContent();
        midiInputsList->repaint();
    }
}

void QVSettingsPanel::midiOutputDevicesChanged()
{
    // Updating the content runs refreshComponentForRow for the visible rows, which rebuilds their
    // device lists and selections. midiOutputsChanged relies on the same path.
    midiOutputsList.updateContent();
}

void QVSettingsPanel::midiOutputsChanged()
{
    midiOutputsList.updateContent();
}

void QVSettingsPanel::mapLinesChanged (bool shown)
{
    showMappedRangeButton.setButtonText (shown ? "ON" : "OFF");
    // Silent, so that a change coming from the editor state is not sent back to it.
    showMappedRangeButton.setToggleState (shown, juce::dontSendNotification);
}

//==============================================================================
juce::Rectangle<int> QVSettingsPanel::getLabelBounds (const juce::Component& control) const
{
    // The label lies left of the control at the same height: 15.5 percent of the panel's width,
    // ending 2 percent before the control. In a panel 1000 wide, a control at x 178 gets a label
    // from 3 to 158. Moving a control in resized therefore moves its label too.
    const auto W = (float)getWidth();
    const auto width = truncatedPercentOf (W, 15.5f);
    return { control.getX() - truncatedPercentOf (W, 2.0f) - width, control.getY(), width,
             control.getHeight() };
}

void QVSettingsPanel::paint (juce::Graphics& g)
{
    const auto W = (float)getWidth();
    const auto H = (float)getHeight();

    juce::Path outline;
    outline.addRoundedRectangle (getLocalBounds().toFloat(), percentOf (W, 0.5f));
    // The clip is set before the fill, so the corners outside the rounded outline stay unpainted.
    g.reduceClipRegion (outline);
    g.fillAll (panelFill);
    g.setColour (darkFill);
    g.strokePath (outline, juce::PathStrokeType (0.25f));

    // This band is the background of the whole library row, whose editor is transparent. Its
    // position and size repeat the percentages used in resized and must be changed together with
    // them.
    const auto bandHeight = truncatedPercentOf (H, 6.23365f);
    g.setColour (darkFill);
    g.fillRoundedRectangle (juce::Rectangle<int> (truncatedPercentOf (W, 61.9065f),
                                                  truncatedPercentOf (H, 66.8f),
                                                  truncatedPercentOf (W, 30.7196f), bandHeight)
                                .toFloat(),
                            0.2f * (float)bandHeight);

    if (midiInputsList != nullptr)
    {
        // The list has a transparent background, so its rounded backing is painted here, shifted
        // up slightly.
        const auto list = midiInputsList->getBounds().toFloat();
        g.fillRoundedRectangle (list.translated (0.0f, -percentOf (H, 0.588785f)),
                                percentOf (list.getHeight(), 5.4f));
    }

    g.setFont (QVFonts::getSemiBoldFont (percentOf (H, 2.0f), 0.1f));
    g.setColour (juce::Colours::white);

    const auto label = [&g] (const juce::String& text, juce::Rectangle<int> area)
    { g.drawText (text, area, juce::Justification::centredRight, true); };

    if (midiInputsList != nullptr)
    {
        // This label is not level with its list. It borrows the column of the library row and is
        // centred at about 20.9 percent of the height, just above the Bluetooth button, which
        // starts at 23 percent in the same column.
        const auto column = getLabelBounds (libraryLocationEditor);
        label ("MIDI INPUTS", { column.getX(), truncatedPercentOf (H, 13.4018f), column.getWidth(),
                                truncatedPercentOf (H, 15.0f) });
    }

    if (audioDeviceBox != nullptr)
        label ("AUDIO DEVICE", getLabelBounds (*audioDeviceBox));

    label ("INPUT MIDI CHANNEL", getLabelBounds (inputChannelBox));
    label ("MPE", getLabelBounds (mpeButton));
    label ("SHOW MAPPED RANGE", getLabelBounds (showMappedRangeButton));
    label ("SAMPLE LIBRARY LOCATION", getLabelBounds (libraryLocationEditor));

    if (arpOutputBox != nullptr)
        label ("PLUGIN MIDI OUTPUT", getLabelBounds (*arpOutputBox));

    const auto outputs = getLabelBounds (midiOutputsList);
    // The labels divide the list's height by the number of rows, while resized makes a row 25
    // percent of that height. The two agree at four rows, so changing the row count means changing
    // that percentage as well.
    const auto rowHeight = outputs.getHeight() / MidiOutputsListModel::numRows;
    for (int row = 0; row < MidiOutputsListModel::numRows; ++row)
        label ("LAYER " + juce::String (row + 1) + " MIDI OUTPUT",
               outputs.withY (outputs.getY() + row * rowHeight).withHeight (rowHeight));

    label ("PITCH BEND DEPTH", getLabelBounds (masterPitchBendBox));
    label ("FONT SIZE", getLabelBounds (fontSizeSelector));
    label ("CACHING", getLabelBounds (preloadBuffersBox));
}

void QVSettingsPanel::resized()
{
    const auto W = (float)getWidth();
    const auto H = (float)getHeight();

    // Positions are percentages of the panel's size, arranged in two columns starting at left and
    // right; r is the height shared by the single-line controls.
    const auto r = juce::jmax (0, truncatedPercentOf (H, 6.23365f));
    const auto left = truncatedPercentOf (W, 17.8224f);
    const auto right = truncatedPercentOf (W, 61.9065f);
    const auto narrow = truncatedPercentOf (W, 10.0654f);
    const auto rightWidth = truncatedPercentOf (W, 30.7196f);

    initStateButton.setBounds (left, truncatedPercentOf (H, 20.5327f), narrow, r);
    mpeButton.setBounds (left, truncatedPercentOf (H, 28.0f), truncatedPercentOf (W, 5.6729f), r);
    inputChannelBox.setBounds (left, truncatedPercentOf (H, 36.0f), narrow, r);

    if (arpOutputBox != nullptr)
        arpOutputBox->setBounds (left, truncatedPercentOf (H, 44.0f), narrow, r);

    midiOutputsList.setBounds (left, truncatedPercentOf (H, 51.1592f), truncatedPercentOf (W, 23.3084f),
                               truncatedPercentOf (H, 30.5328f));

    const auto list = midiOutputsList.getBounds();
    const auto listWidth = (float)list.getWidth();
    const auto listHeight = (float)list.getHeight();
    // 75.56075 is 100 minus the 21.8785 and 2.56075 percent that an output row gives its channel
    // box and gap, so the two pitch bend boxes end where the device boxes end. For a list 400 wide
    // the span is 302, each box is 136 wide, and the second starts at 166.
    const auto span = percentOf (listWidth, 75.56075f);
    const auto w1 = (int)(0.45f * span);
    // Measured from the bottom of the output list. The cache row on the right uses the same
    // position and height, which keeps both rows level.
    const auto boxY = list.getBottom() + truncatedPercentOf (listHeight, 15.0f);
    const auto boxHeight = truncatedPercentOf (listHeight, 20.0f);
    masterPitchBendBox.setBounds (list.getX(), boxY, w1, boxHeight);

    const auto mpeWidth = juce::jmax (0, juce::jmin (w1, (int)(span - (float)w1)));
    mpePitchBendBox.setBounds (list.getX() + (int)span - mpeWidth, boxY, mpeWidth, boxHeight);

    if (midiInputsList != nullptr)
        midiInputsList->setBounds (right, truncatedPercentOf (H, 20.5327f), rightWidth,
                                   truncatedPercentOf (H, 25.2991f));

    if (audioDeviceBox != nullptr)
        audioDeviceBox->setBounds (right, truncatedPercentOf (H, 52.1214f), truncatedPercentOf (W, 17.8224f),
                                   r);

    showMappedRangeButton.setBounds (right, truncatedPercentOf (H, 59.5f), truncatedPercentOf (W, 5.6729f),
                                     r);

    // The library row, from the right: reset, chooser, then the folder's text in what is left.
    {
        auto row = juce::Rectangle<int> (right, truncatedPercentOf (H, 66.8f), rightWidth, r);
        // Each piece is limited to the width still left, so in a narrow panel the later ones
        // shrink to nothing instead of overlapping. With r at 50, reset takes 55, the chooser 75
        // and the text the remainder.
        resetLocationButton.setBounds (
            row.removeFromRight (juce::jmin (row.getWidth(), truncatedPercentOf ((float)r, 110.0f))));
        chooseLocationButton.setBounds (
            row.removeFromRight (juce::jmin (row.getWidth(), truncatedPercentOf ((float)r, 150.0f))));
        libraryLocationEditor.setBounds (row);
        libraryLocationEditor.setIndents (getWidth() / 100, truncatedPercentOf (H, 0.0654206f));
        // Applied to the whole text because setFont would affect only text added later, leaving
        // the path already shown at its old size.
        libraryLocationEditor.applyFontToAllText (
            QVFonts::getRegularFont (percentOf ((float)row.getHeight(), 32.0f), 0.1f));
    }

    fontSizeSelector.setBounds (right, truncatedPercentOf (H, 74.4f), truncatedPercentOf (W, 15.0f),
                                boxHeight);

    // The cache row, from the left.
    {
        auto row = juce::Rectangle<int> (right, boxY, rightWidth, boxHeight);
        const auto boxWidth = truncatedPercentOf (W, 10.0f);
        const auto gap = getWidth() / 100;
        preloadBuffersBox.setBounds (row.removeFromLeft (juce::jmin (row.getWidth(), boxWidth)));
        row.removeFromLeft (juce::jmin (row.getWidth(), gap));
        readCacheBox.setBounds (row.removeFromLeft (juce::jmin (row.getWidth(), boxWidth)));
        row.removeFromLeft (juce::jmin (row.getWidth(), gap));
        // The last box takes what is left and is a little narrower than the others: in a panel
        // 1000 wide, 307 - 100 - 10 - 100 - 10 = 87.
        threadsBox.setBounds (row);
    }

    if (bluetoothButton != nullptr)
    {
        const auto column = getLabelBounds (libraryLocationEditor);
        const auto indent = truncatedPercentOf (H, 20.0f);
        bluetoothButton->setBounds (column.getX() + indent, truncatedPercentOf (H, 23.0f),
                                    juce::jmax (0, column.getWidth() - indent), truncatedPercentOf (H, 7.5f));
        // Replaces the constructor's value and moves the icon left as the extra font height grows:
        // at 10 it is 20 - 7 = 13. The setting is read here, so a new font height takes effect at
        // the next layout.
        bluetoothButton->imageX = 20.0f - 0.7f * (float)QVSettings::getInstance().getExtraFontHeight();
    }

    // Four rows fill each list: one 200 high gets rows of 50. The minimum of 1 keeps the row
    // height valid while the panel has no size yet.
    for (auto* listBox : { midiInputsList.get(), &midiOutputsList })
        if (listBox != nullptr)
            listBox->setRowHeight (juce::jmax (1, truncatedPercentOf ((float)listBox->getHeight(), 25.0f)));
}
