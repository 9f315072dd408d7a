#pragma once

#include <map>
#include <memory>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVBoxSliderWithTitle.h"
#include "controls/QVComboBoxLAF.h"
#include "controls/QVDrawableButton.h"
#include "controls/QVFontSizeSelector.h"
#include "controls/QVTextButton.h"
#include "core/QVEditorState.h"
#include "core/QVMidiManager.h"
#include "core/QVStandaloneHost.h"

class QVManager;

// The editor's settings overlay: MIDI input channel, MPE and pitch-bend ranges, the MIDI output of each
// layer, the mapped-range lines, the sample library location, the font size, the sample caches and the
// reset of the whole instrument. The standalone program also chooses its audio device and MIDI inputs
// here (its holder hands itself over after building the editor); a plug-in instead chooses the
// arpeggiator whose notes go to its MIDI output.
//
// Every control shows a value owned elsewhere and writes it back through its owner. Message thread.
class QVSettingsPanel : public juce::Component,
                        public QVMidiManager::Listener,
                        public juce::ComboBox::Listener,
                        public QVEditorState::Listener
{
public:
    // One row of the MIDI outputs list: the output device and the channel of one layer.
    class MidiOutputsListItem : public juce::Component
    {
    public:
        MidiOutputsListItem();

        void paint (juce::Graphics&) override {}
        void resized() override;

        QVComboBoxLAF lookAndFeel;
        juce::ComboBox deviceBox;
        juce::ComboBox channelBox;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiOutputsListItem)
    };

    // The MIDI inputs the MIDI manager knows, each with a dot while the standalone program listens to it.
    class MidiInputsListModel : public juce::ListBoxModel
    {
    public:
        explicit MidiInputsListModel (QVSettingsPanel& owner);

        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent& e) override;

    private:
        QVSettingsPanel* panel;
        QVMidiManager* midiManager;
    };

    // Four rows, one per layer.
    class MidiOutputsListModel : public juce::ListBoxModel
    {
    public:
        static constexpr int numRows = QVMidiManager::numOutputSlots;

        explicit MidiOutputsListModel (QVSettingsPanel& owner) : panel (&owner) {}

        int getNumRows() override { return numRows; }
        void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
        juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;

    private:
        QVSettingsPanel* panel;
    };

    // Ids of the audio-device box: each device type starts at 1 + 48 t, as far as the types before it
    // leave room.
    static constexpr int audioDeviceIdsPerType = 48;

    explicit QVSettingsPanel (QVManager& manager);
    ~QVSettingsPanel() override;

    // Standalone program only: keeps the holder and its audio device manager (neither owned).
    void setStandaloneHolder (QVStandaloneHost* holder);

    // Standalone program: lists the audio devices of every type and selects the one open. Does nothing
    // while no holder is set.
    void updateAudioDeviceList();

    // What the folder chooser returned: nothing (cancelled), an existing folder for the library, or
    // anything else, which is refused with a message.
    void libraryLocationChosen (const juce::URL& result);

    void paint (juce::Graphics& g) override;
    void resized() override;

    void comboBoxChanged (juce::ComboBox* box) override;

    void perNotePitchBendRangeChanged (int range) override;
    void masterPitchBendRangeChanged (int range) override;
    void midiInputsChanged() override;
    void midiOutputDevicesChanged() override;
    void midiOutputsChanged() override;

    void mapLinesChanged (bool shown) override;

    // Where paint writes a control's label: left of the control, as high as it.
    juce::Rectangle<int> getLabelBounds (const juce::Component& control) const;

    //==============================================================================
    bool isStandaloneProgram() const noexcept { return standalone; }
    QVStandaloneHost* getStandaloneHolder() const noexcept { return standaloneHolder; }
    juce::AudioDeviceManager* getDeviceManager() const noexcept { return deviceManager; }
    const juce::StringArray& getDeviceTypeNames() const noexcept { return deviceTypeNames; }

    juce::ComboBox* getAudioDeviceBox() const noexcept { return audioDeviceBox.get(); }
    juce::ComboBox* getArpOutputBox() const noexcept { return arpOutputBox.get(); }
    juce::ListBox* getMidiInputsList() const noexcept { return midiInputsList.get(); }
    QVTextButton* getBluetoothButton() const noexcept { return bluetoothButton.get(); }
    QVTextButton& getMpeButton() noexcept { return mpeButton; }
    juce::ComboBox& getInputChannelBox() noexcept { return inputChannelBox; }
    juce::ListBox& getMidiOutputsList() noexcept { return midiOutputsList; }
    QVBoxSliderWithTitle& getMpePitchBendBox() noexcept { return mpePitchBendBox; }
    QVBoxSliderWithTitle& getMasterPitchBendBox() noexcept { return masterPitchBendBox; }
    juce::TextEditor& getLibraryLocationEditor() noexcept { return libraryLocationEditor; }
    QVTextButton& getChooseLocationButton() noexcept { return chooseLocationButton; }
    QVDrawableButton& getResetLocationButton() noexcept { return resetLocationButton; }
    QVFontSizeSelector& getFontSizeSelector() noexcept { return fontSizeSelector; }
    QVBoxSliderWithTitle& getPreloadBuffersBox() noexcept { return preloadBuffersBox; }
    QVBoxSliderWithTitle& getReadCacheBox() noexcept { return readCacheBox; }
    QVBoxSliderWithTitle& getThreadsBox() noexcept { return threadsBox; }
    QVTextButton& getShowMappedRangeButton() noexcept { return showMappedRangeButton; }
    QVTextButton& getInitStateButton() noexcept { return initStateButton; }

private:
    void mpeClicked();
    void chooseLibraryLocation();
    void showLibraryPath();
    void switchAudioDevice();
    static void restyle (QVBoxSliderWithTitle& box);

    const bool standalone;

    std::unique_ptr<MidiInputsListModel> inputsModel;
    MidiOutputsListModel outputsModel{ *this };
    QVManager& manager;
    QVMidiManager* midiManager;
    QVStandaloneHost* standaloneHolder = nullptr;
    juce::AudioDeviceManager* deviceManager = nullptr;
    QVComboBoxLAF comboLAF;
    QVComboBoxLAF deviceComboLAF;
    std::unique_ptr<juce::ComboBox> audioDeviceBox;
    QVTextButton mpeButton{ juce::Colours::transparentBlack };
    juce::ComboBox inputChannelBox;
    std::unique_ptr<juce::ComboBox> arpOutputBox;
    std::unique_ptr<juce::ListBox> midiInputsList;
    juce::ListBox midiOutputsList{ "midiOutputs", nullptr };
    QVBoxSliderWithTitle mpePitchBendBox{ "MPE" };
    QVBoxSliderWithTitle masterPitchBendBox{ "MASTER" };
    std::unique_ptr<QVTextButton> bluetoothButton;
    juce::TextEditor libraryLocationEditor;
    QVTextButton chooseLocationButton{ juce::Colours::transparentBlack };
    QVDrawableButton resetLocationButton{ juce::Colours::transparentBlack };
    std::unique_ptr<juce::FileChooser> fileChooser;
    QVFontSizeSelector fontSizeSelector;
    QVBoxSliderWithTitle preloadBuffersBox{ "PRELOAD BUFFERS" };
    QVBoxSliderWithTitle readCacheBox{ "READ\nCACHE" };
    QVBoxSliderWithTitle threadsBox{ "THREADS" };
    QVTextButton showMappedRangeButton{ juce::Colours::transparentBlack };
    QVTextButton initStateButton{ juce::Colours::transparentBlack };
    juce::StringArray deviceTypeNames;

    // The device type (an index into deviceTypeNames) of each id of the audio-device box.
    std::map<int, int> deviceTypeOfId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVSettingsPanel)
};
