/*
 * Runs typed names through the filter and expects characters it does not allow to be dropped, not
 * replaced, so "a/b\c" becomes "abc"; dots, slashes and control characters go, spaces and round
 * brackets stay.
 */
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "controls/QVFileNameFilter.h"

TEST (FileNameFilter, KeepsLettersDigitsAndTheAllowedCharacters)
{
    const QVFileNameFilter filter;
    const std::vector<std::pair<juce::String, juce::String>> cases{
        { "Deep Bass (2)", "Deep Bass (2)" },
        { "a/b\\c", "abc" },
        { "../../etc", "etc" },
        { "Lead: \"new\"?*|<>", "Lead new" },
        { "tab\there\nnext", "tabherenext" },
        { "under_score-dash", "under_score-dash" },
        { "", "" },
    };

    for (const auto& [typed, kept] : cases)
        EXPECT_EQ (filter.filter (typed), kept) << typed;
}
