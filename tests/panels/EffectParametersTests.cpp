/*
 * Checks the effect parameter panel on its own, with no layer or stack bound to it. The panel's
 * rows tie each control to an effect type, a parameter name and an id, and the tests walk those
 * rows in both directions: from row to control, and from a component under the pointer back to its
 * row. Further tests switch the shown type and check which controls become visible, which for the
 * delay also depends on the program mode and the SYNC button. The last one drives the noise type
 * selector without a panel.
 */
#include <set>

#include <gtest/gtest.h>

#include "core/QVProgramMode.h"
#include "effects/QVEffectParameterIds.h"
#include "panels/QVEffectParameters.h"
#include "support/TestSupport.h"

namespace
{
std::string typeName (QVEffectType type)
{
    return std::to_string ((int)type);
}

// Matches the left and the right rate by their common first ten characters. A shorter name is
// compared whole, so it simply does not match.
bool isDelayRate (const QVEffectParameters::ParameterControl& row)
{
    return row.type == QVEffectType::Delay && row.parameterName.substr (0, 10) == "delay_rate";
}
} // namespace

// Every control names a parameter its effect really has, under the id the effect registers it with: a
// misspelt name would give the menu a link nothing reads.
TEST (EffectParameters, EveryControlStandsForAParameterOfItsOwnEffect)
{
    QVEffectParameters panel;
    const auto& rows = panel.getParameterControls();
    ASSERT_EQ (rows.size(), QVEffectParameters::controlTable.size());

    std::set<const juce::Component*> controls;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (typeName (row.type) + " " + std::string (row.parameterName));
        const auto ids = QVEffects::getParameterIds ((int)row.type);
        // Searches by name, so that the id can be checked separately below; a search by id would
        // hide a wrong name.
        const auto found = std::find_if (ids.begin(), ids.end(),
                                         [&] (const auto& id) { return id.name == row.parameterName; });
        ASSERT_NE (found, ids.end());
        EXPECT_EQ (row.parameterId, found->identifier);
        // The id is the 64-bit hash of the lower-case name. The string is built from pointer and
        // length because a string_view need not end in a null character.
        EXPECT_EQ (row.parameterId,
                   (juce::uint64)juce::String (row.parameterName.data(), row.parameterName.size())
                       .toLowerCase()
                       .hashCode64());
        ASSERT_NE (row.control, nullptr);
        EXPECT_TRUE (panel.isParentOf (row.control));
        // insert reports false for a component already in the set, which catches two rows sharing
        // one control.
        EXPECT_TRUE (controls.insert (row.control).second) << "a control in two rows";
    }
}

// The control under the pointer may be a nested part (a filter mode button, a noise arrow): it stands
// for its control's parameter; the parts that stand for nothing give no row.
TEST (EffectParameters, FindsTheRowOfAControlOrOfAPartInsideIt)
{
    QVEffectParameters panel;

    for (const auto& row : panel.getParameterControls())
    {
        const auto* found = panel.findParameterControl (row.control);
        ASSERT_NE (found, nullptr);
        EXPECT_EQ (found->control, row.control);

        // Same pointer, not just an equal row: a nested part has to lead to the row of the control
        // that holds it.
        for (auto* part : row.control->getChildren())
            EXPECT_EQ (panel.findParameterControl (part), found) << std::string (row.parameterName);
    }

    auto* filterType = panel.getControl (QVEffectType::Filter, "type");
    ASSERT_NE (filterType, nullptr);
    // Makes sure that child 2 exists before it is used below.
    ASSERT_EQ (filterType->getNumChildComponents(), 3);
    EXPECT_EQ (panel.findParameterControl (filterType->getChildComponent (2))->parameterName, "type");

    EXPECT_EQ (panel.findParameterControl (&panel), nullptr);
    EXPECT_EQ (panel.findParameterControl (nullptr), nullptr);

    // The reverb credit and the compressor meter are children with no parameter.
    int unnamed = 0;

    // Looks at direct children only; the nested parts were covered above. A new child without a
    // parameter changes this count.
    for (auto* child : panel.getChildren())
        if (panel.findParameterControl (child) == nullptr)
            ++unnamed;

    EXPECT_EQ (unnamed, 2);
}

TEST (EffectParameters, ThePresetRowsAreTheFourButtonsInOrder)
{
    QVEffectParameters panel;
    const auto& rows = panel.getParameterControls();

    // The four presets share one type and name, so only the last argument of getControl tells them
    // apart: it counts the matching rows from 0, and 4 is past the end.
    for (int i = 0; i < 4; ++i)
    {
        auto* button = dynamic_cast<juce::Button*> (rows[(size_t)i].control);
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (rows[(size_t)i].parameterName, "preset");
        EXPECT_EQ (panel.getControl (QVEffectType::Reverb, "preset", i), button);
    }

    EXPECT_EQ (panel.getControl (QVEffectType::Reverb, "preset", 4), nullptr);
}

// Exactly the shown type's controls are visible; the delay shows its tempo rates only in a plug-in with
// SYNC on, and the SYNC button only in a plug-in.
TEST (EffectParameters, ShowsOnlyTheControlsOfTheShownType)
{
    struct Case
    {
        bool standalone;
        bool sync;
        bool ratesShown;
        bool syncShown;
    };

    // In order: standalone, sync, rates shown, SYNC shown. The rates need a plug-in and sync
    // together, so only the second case shows them; the other three show the times.
    for (const auto& c : { Case{ false, false, false, true }, Case{ false, true, true, true },
                           Case{ true, false, false, false }, Case{ true, true, false, false } })
    {
        SCOPED_TRACE (std::to_string (c.standalone) + std::to_string (c.sync));
        QVProgramMode::Scoped mode (c.standalone);
        QVEffectParameters panel;
        // Set silently and before any type is shown: showEffectType has to take the state from the
        // button itself.
        dynamic_cast<juce::Button&> (*panel.getControl (QVEffectType::Delay, "sync"))
            .setToggleState (c.sync, juce::dontSendNotification);

        // One panel goes through all the types in turn, so a control left visible from the type
        // before fails here.
        for (int type = 0; type <= numEffectTypes; ++type)
        {
            panel.showEffectType ((juce::uint8)type);

            for (const auto& row : panel.getParameterControls())
            {
                // Starts from the plain rule, visible if the type matches; the branches below only
                // narrow it for the delay's rates, times and SYNC button.
                auto expected = (int)row.type == type;

                if (expected && isDelayRate (row))
                    expected = c.ratesShown;
                else if (expected && row.type == QVEffectType::Delay &&
                         row.parameterName.substr (0, 10) == "delay_time")
                    expected = !c.ratesShown;
                else if (expected && row.parameterName == "sync")
                    expected = c.syncShown;

                EXPECT_EQ (row.control->isVisible(), expected)
                    << "type " << type << " " << typeName (row.type) << " " << row.parameterName;
            }
        }
    }
}

TEST (EffectParameters, NoiseTypeArrowsWrapOverFifteenTypes)
{
    QVEffectParameters::QVNoiseTypeSelector selector;
    std::vector<int> reported;
    // An arrow only reports the wanted index; whoever owns the selector has to set it. Without the
    // setNoiseType call the selector would stay at index 0.
    selector.onTypeChanged = [&] (int index)
    {
        reported.push_back (index);
        selector.setNoiseType (index);
    };

    auto& left = dynamic_cast<juce::Button&> (*selector.getChildComponent (0));
    auto& right = dynamic_cast<juce::Button&> (*selector.getChildComponent (1));
    left.onClick();
    right.onClick();
    selector.setNoiseType (14);
    right.onClick();

    // From index 0, left wraps to 14 and right wraps back to 0. Setting 14 by hand reports
    // nothing, and right then wraps to 0 again, so there are three reports and not four.
    EXPECT_EQ (reported, (std::vector<int>{ 14, 0, 0 }));
    EXPECT_EQ (selector.getLabelText(), "NOISE 1");
}
