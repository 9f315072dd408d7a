/*
 * Checks how the settings panel lists audio devices, MIDI inputs and MIDI outputs and how it
 * passes choices on, with fake devices in place of hardware. The helpers turn controls into
 * something a test can compare: a box's ids and texts, the colour of one pixel in an input row, or
 * an output row's own component. A test sets up a fixture, opens the panel, acts on its boxes or
 * list models, and then compares what the panel shows with what the device manager, the holder or
 * the MIDI manager holds. Box choices are sent synchronously, so the next line can already read
 * their effect.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "SettingsPanelFixture.h"
#include "support/TestSupport.h"

using namespace tessellon::test;

namespace
{
struct Item
{
    int id;
    juce::String text;
    bool operator== (const Item& other) const { return id == other.id && text == other.text; }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Item.
// A failed comparison then prints "49 system" instead of raw bytes.
void PrintTo (const Item& item, std::ostream* os)
{
    *os << item.id << " " << item.text;
}

std::vector<Item> itemsOf (juce::ComboBox& box)
{
    std::vector<Item> items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.push_back ({ box.getItemId (i), box.getItemText (i) });
    return items;
}

// The row as its list would draw it.
juce::Image paintInputRow (juce::ListBox& list, int row)
{
    // The image starts out cleared and is one row tall, so whatever the model leaves unpainted
    // stays transparent. The last argument of the paint call below draws the row as unselected.
    juce::Image image (juce::Image::ARGB, list.getWidth(), list.getRowHeight(), true);
    juce::Graphics g (image);
    list.getModel()->paintListBoxItem (row, g, image.getWidth(), image.getHeight(), false);
    return image;
}

bool hasDot (juce::ListBox& list, int row)
{
    // The sample point scales with the row: at a height of 48 it is x = 38 (0.8 * 48 = 38.4,
    // rounded) and y = 24. If the dot moves or changes colour in the panel, this point or the
    // colour below has to follow.
    const auto h = list.getRowHeight();
    return sameColour (paintInputRow (list, row).getPixelAt (juce::roundToInt (0.8 * h), h / 2),
                       juce::Colour (170, 182, 189));
}

void clickInputRow (juce::ListBox& list, int row)
{
    // The click goes straight to the model, which is told the row by number. The position in the
    // event is therefore the same for any row, and the list's own selection does not change.
    list.getModel()->listBoxItemClicked (row, mouseEvent (list, { 10.0f, 10.0f }));
}

QVSettingsPanel::MidiOutputsListItem& outputRow (QVSettingsPanel& panel, int row)
{
    auto* item = dynamic_cast<QVSettingsPanel::MidiOutputsListItem*> (
        panel.getMidiOutputsList().getComponentForRowNumber (row));
    EXPECT_NE (item, nullptr) << "row " << row;
    return *item;
}

FakeAudioDeviceType& fakeType (juce::AudioDeviceManager& devices, int index)
{
    // The cast is to a reference, so a type that is not the fake one throws std::bad_cast and
    // fails the test at once.
    return dynamic_cast<FakeAudioDeviceType&> (*devices.getAvailableDeviceTypes()[index]);
}
} // namespace

//==============================================================================
TEST (SettingsPanelAudioDevices, EachTypeListsItsDevicesInItsOwnIdRangeAndTheOpenOneIsSelected)
{
    StandaloneSettingsFixture fixture;
    ASSERT_EQ (fixture.currentDeviceName(), "Speakers");
    auto* device = fixture.deviceManager().getCurrentAudioDevice();
    // Taken before the panel opens, so that the comparison further down counts just the scans that
    // opening and filling the list cause.
    const auto scans = fakeType (fixture.deviceManager(), 1).scans;

    auto& panel = fixture.openWithHolder();
    auto& box = *panel.getAudioDeviceBox();

    EXPECT_EQ (panel.getDeviceTypeNames(), juce::StringArray ("Fake ALSA", "Fake JACK"));
    // The second type starts at 49 although the first has three devices: each type gets a block of
    // 48 ids, so an id alone tells which type a device belongs to.
    EXPECT_EQ (itemsOf (box), (std::vector<Item>{ { 1, "Speakers" },
                                                  { 2, "Headphones" },
                                                  { 3, "Busy card" },
                                                  { 49, "system" },
                                                  { 50, "bridge" } }));
    EXPECT_EQ (fakeType (fixture.deviceManager(), 1).scans, scans + 1);

    // Selected without a change: the same device goes on playing.
    EXPECT_EQ (box.getSelectedId(), 1);
    // Gives a notification that was posted rather than sent at once the time to arrive. If it
    // reopened the device, the checks below would see it.
    pumpMessages (50);
    EXPECT_EQ (fixture.deviceManager().getCurrentAudioDevice(), device);
    EXPECT_TRUE (device->isPlaying());

    // A holder that is gone leaves the list as it was.
    panel.setStandaloneHolder (nullptr);
    panel.updateAudioDeviceList();
    EXPECT_EQ (box.getNumItems(), 5);
}

TEST (SettingsPanelAudioDevices, ATypeWithManyDevicesKeepsToItsOwnIds)
{
    // Sixty devices overflow one block of 48 ids, so the first type takes two blocks, 1 to 96, and
    // the second type starts at 97. With one block each, "Output 49" and "system" would both claim
    // id 49.
    StandaloneSettingsFixture fixture (
        [] (juce::OwnedArray<juce::AudioIODeviceType>& types)
        {
            juce::StringArray many;
            for (int i = 1; i <= 60; ++i)
                many.add ("Output " + juce::String (i));
            types.add (new FakeAudioDeviceType ("Many", many));
            types.add (new FakeAudioDeviceType ("Few", { "system" }));
        });

    auto& panel = fixture.openWithHolder();
    auto& box = *panel.getAudioDeviceBox();
    const auto items = itemsOf (box);
    ASSERT_EQ (items.size(), 61u);
    EXPECT_EQ (items[59], (Item{ 60, "Output 60" }));
    EXPECT_EQ (items[60], (Item{ 97, "system" }));

    // Ids past 48 still belong to the first type.
    box.setSelectedId (50, juce::sendNotificationSync);
    EXPECT_EQ (fixture.deviceManager().getCurrentAudioDeviceType(), "Many");
    EXPECT_EQ (fixture.currentDeviceName(), "Output 50");

    box.setSelectedId (97, juce::sendNotificationSync);
    EXPECT_EQ (fixture.deviceManager().getCurrentAudioDeviceType(), "Few");
    EXPECT_EQ (fixture.currentDeviceName(), "system");
}

TEST (SettingsPanelAudioDevices, ChoosingADeviceWhileTheOldOneCallsBackDoesNotDeadlock)
{
    StandaloneSettingsFixture fixture;
    auto& panel = fixture.openWithHolder();
    // The counter is shared by all fake devices of the process and may already hold counts from
    // elsewhere, so the loop compares it with this starting value and not with zero.
    const auto deadlocks = FakeAudioDevice::deadlocks().load();

    // The fake driver calls back under its own lock; stopping it while holding the device manager's
    // callback lock would leave each side waiting for the other.
    for (const auto& [id, name] : { std::pair (2, "Headphones"), std::pair (1, "Speakers") })
    {
        // The clash needs a running driver: a stopped device makes no callbacks, and the switch
        // would then prove nothing. Going to id 2 first and back to 1 makes both rounds a real
        // change, as the box starts on 1.
        ASSERT_TRUE (fixture.deviceManager().getCurrentAudioDevice()->isPlaying());
        panel.getAudioDeviceBox()->setSelectedId (id, juce::sendNotificationSync);
        EXPECT_EQ (FakeAudioDevice::deadlocks().load(), deadlocks) << name;
        EXPECT_EQ (fixture.currentDeviceName(), name);
    }
}

TEST (SettingsPanelAudioDevices, ADeviceThatFailsLeavesTheOpenOneAndTheBoxNamesIt)
{
    StandaloneSettingsFixture fixture;
    auto& panel = fixture.openWithHolder();
    auto& box = *panel.getAudioDeviceBox();

    // Moves away from the first device before the failure. Falling back to the open device then
    // gives id 2, which cannot be mistaken for a fall back to the start of the list, id 1.
    box.setSelectedId (2, juce::sendNotificationSync);
    ASSERT_EQ (fixture.currentDeviceName(), "Headphones");

    box.setSelectedId (3, juce::sendNotificationSync); // "Busy card" does not open
    EXPECT_EQ (fixture.currentDeviceName(), "Headphones");
    EXPECT_TRUE (fixture.deviceManager().getCurrentAudioDevice()->isPlaying());
    EXPECT_EQ (box.getSelectedId(), 2);
    EXPECT_EQ (box.getText(), "Headphones");
    EXPECT_EQ (box.getNumItems(), 5);
}

//==============================================================================
TEST (SettingsPanelMidiInputs, TheListShowsEveryInputFourRowsAtATime)
{
    for (const int numInputs : { 0, 5 })
    {
        SCOPED_TRACE (numInputs);
        StandaloneSettingsFixture fixture;
        juce::Array<juce::MidiDeviceInfo> inputs;
        for (int i = 1; i <= numInputs; ++i)
            inputs.add (juce::MidiDeviceInfo ("Input " + juce::String (i), juce::String (i) + ":0"));
        fixture.listMidiDevices (inputs);

        auto& list = *fixture.openWithHolder().getMidiInputsList();
        EXPECT_EQ (list.getModel()->getNumRows(), numInputs);
        // The number of rows that fit does not depend on how many inputs there are, so an empty
        // list gives 4 as well.
        EXPECT_EQ (list.getNumRowsOnScreen(), 4);
        EXPECT_EQ (list.getVerticalScrollBar().isVisible(), numInputs > 4);
        EXPECT_EQ (drawnText (list).startsWith ("Input1Input2Input3Input4"), numInputs > 0);

        // With five inputs this scrolls to row 4, which the next line then finds near the bottom
        // edge. With none it asks for row -1, and the position there belongs to no row, hence -1
        // again.
        list.scrollToEnsureRowIsOnscreen (numInputs - 1);
        EXPECT_EQ (list.getRowContainingPosition (10, list.getHeight() - 10), juce::jmax (-1, numInputs - 1));
    }
}

TEST (SettingsPanelMidiInputs, AClickSwitchesTheDotAndASecondBringsItBack)
{
    StandaloneSettingsFixture fixture;
    fixture.listMidiDevices (midiDevices ({ { "Keys", "20:0" }, { "Pads", "24:0" }, { "Drums", "28:0" } }));
    auto& list = *fixture.openWithHolder().getMidiInputsList();
    list.selectRow (0); // the dot shows the holder's inputs, not the selection

    struct Step
    {
        int clickedRow;
        std::vector<bool> dots;
    };

    // The steps build on each other. Row -1 clicks nothing and checks the start; then row 1 goes
    // on, row 2 joins it, and the second click on row 1 leaves row 2 alone.
    for (const auto& step : { Step{ -1, { false, false, false } }, Step{ 1, { false, true, false } },
                              Step{ 2, { false, true, true } }, Step{ 1, { false, false, true } } })
    {
        if (step.clickedRow >= 0)
            clickInputRow (list, step.clickedRow);

        for (int row = 0; row < 3; ++row)
        {
            EXPECT_EQ (hasDot (list, row), step.dots[(size_t)row]) << "after row " << step.clickedRow;
            EXPECT_EQ (fixture.holder->isMidiInputEnabled (fixture.midi().inputDevices[row].identifier),
                       step.dots[(size_t)row]);
        }
    }
}

TEST (SettingsPanelMidiInputs, ARowWithoutADeviceOpensNothing)
{
    StandaloneSettingsFixture fixture;
    // The MIDI manager owns the source behind this reference, which stays valid because the test
    // sets no other source afterwards.
    auto& listed = fixture.listMidiDevices (
        midiDevices ({ { "Keys", "20:0" }, { "Pads", "24:0" }, { "Drums", "28:0" } }));
    auto& list = *fixture.openWithHolder().getMidiInputsList();
    clickInputRow (list, 0);
    ASSERT_EQ (fixture.devices->enableCalls, 1);

    // Two inputs unplugged since the list was drawn: the third row has no device any more.
    listed.inputs = midiDevices ({ { "Keys", "20:0" } });
    // Changing the source's list is not enough: the manager takes up the shorter list with this
    // poll. Row 2 then lies past the end of a list of one, and the click on it must not reach the
    // devices.
    fixture.midi().pollDevices();
    clickInputRow (list, 2);
    fixture.holder->setMidiInputEnabled ({}, true);

    EXPECT_EQ (fixture.devices->enableCalls, 1);
    EXPECT_EQ (fixture.devices->enabled, (std::set<juce::String>{ "20:0" }));
    EXPECT_FALSE (fixture.holder->isMidiInputEnabled ({}));
}

//==============================================================================
TEST (SettingsPanelMidiOutputs, EachRowOffersTheOutputsAndShowsItsLayersRouting)
{
    PluginSettingsFixture fixture;
    // Two outputs share the name "Synth", so a name cannot tell which one is meant, and a slot has
    // to be matched by its identifier.
    fixture.listMidiDevices ({}, midiDevices ({ { "Synth", "o1" }, { "Drum", "o2" }, { "Synth", "o3" } }));
    auto& slots = fixture.midi().outputSlots;
    // The slots are filled before the panel opens, so its rows show them from the start.
    // Identifiers "o9" and "o7" are in no list, which is why rows 1 and 2 expect "-".
    slots[0].device = juce::MidiDeviceInfo ("Drum", "o2");
    slots[0].channel = 10;
    slots[1].device = juce::MidiDeviceInfo ("Synth", "o9"); // the name of a device, not its identifier
    slots[2].device = juce::MidiDeviceInfo ("Gone", "o7");

    auto& panel = fixture.open();

    struct Case
    {
        juce::String device;
        juce::String channel;
    };

    const std::vector<Case> cases{
        { "Drum", "Ch. 10" }, { "-", "Ch. 2" }, { "-", "Ch. 3" }, { "-", "Ch. 4" }
    };

    for (int row = 0; row < 4; ++row)
    {
        auto& item = outputRow (panel, row);
        EXPECT_EQ (item.deviceBox.getComponentID(), "OD" + juce::String (row));
        EXPECT_EQ (item.channelBox.getComponentID(), "OC" + juce::String (row));
        // Id 1 is the entry for no device, and the outputs follow from id 2 in the order they were
        // listed, equal names included.
        EXPECT_EQ (itemsOf (item.deviceBox),
                   (std::vector<Item>{ { 1, "-" }, { 2, "Synth" }, { 3, "Drum" }, { 4, "Synth" } }));
        EXPECT_EQ (item.deviceBox.getText(), cases[(size_t)row].device) << "row " << row;
        EXPECT_EQ (item.channelBox.getText(), cases[(size_t)row].channel) << "row " << row;
    }

    // A choice is handed to the MIDI manager, which keeps its routing: the next refresh shows it again.
    outputRow (panel, 0).deviceBox.setSelectedId (2, juce::sendNotificationSync);
    outputRow (panel, 0).channelBox.setSelectedId (3, juce::sendNotificationSync);
    panel.midiOutputsChanged();
    EXPECT_EQ (outputRow (panel, 0).deviceBox.getText(), "Drum");
    EXPECT_EQ (outputRow (panel, 0).channelBox.getText(), "Ch. 10");

    // An output unplugged leaves its layers on "-".
    fixture.listMidiDevices ({}, midiDevices ({ { "Synth", "o1" } }));
    EXPECT_EQ (outputRow (panel, 0).deviceBox.getText(), "-");
    // What remains is "-" and the one "Synth". Slot 0 pointed at "o2", which is no longer listed.
    EXPECT_EQ (outputRow (panel, 0).deviceBox.getNumItems(), 2);
}

TEST (SettingsPanelMidiOutputs, AFifthRowDeletesWhatItIsOffered)
{
    PluginSettingsFixture fixture;
    auto& panel = fixture.open();
    auto* model = panel.getMidiOutputsList().getModel();

    // A list box hands its model the row's old component and with it the ownership: the model
    // returns it, or deletes it and returns another or null. Rows 0 to 3 are the layers, so row 4
    // has to take the second way, whatever kind of component it is given.
    for (auto* offered : { (juce::Component*)new QVSettingsPanel::MidiOutputsListItem(),
                           new juce::Component(), (juce::Component*)nullptr })
    {
        // A SafePointer turns null when its component is deleted, so it can be asked after the
        // call without touching freed memory. For the null case it is null from the start, and the
        // return value is what counts.
        juce::Component::SafePointer<juce::Component> watched (offered);
        EXPECT_EQ (model->refreshComponentForRow (4, false, offered), nullptr);
        EXPECT_EQ (watched.getComponent(), nullptr);
    }
}
