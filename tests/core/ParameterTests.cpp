/*
 * Checks how parameters turn typed values into a normalised float and back, for ranged numbers,
 * switches and lists of elements. Integers and list entries share one scheme: the span from 0 to 1
 * is cut into equal buckets, a write stores the centre of the value's bucket, and a read finds the
 * bucket the float falls in, clamped to the ends. Float ranges map linearly instead and are not
 * clamped. Each test builds its own parameters, so no state passes between tests.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "core/QVParameterBool.h"
#include "core/QVParameterEnum.h"
#include "core/QVParameterRanged.h"
#include "core/QVParameterRangedNorm.h"
#include "core/QVParameterRangedUnit.h"
#include "core/QVVoiceMode.h"

namespace
{
TEST (ParameterRangedInt, StoresBucketCentresAndReadsThemBack)
{
    QVParameterRanged<std::int32_t> transpose (-12, 12, 0);
    EXPECT_FLOAT_EQ (transpose.getNormalisedValue(), 0.5f);
    EXPECT_EQ (transpose.getValue(), 0);

    // Both ends count, so -12 to 12 makes 25 buckets. The centre for -12 is 0.5 / 25 = 0.02 and
    // for 12 it is 24.5 / 25 = 0.98. Half a bucket of room on either side keeps float rounding
    // from tipping a stored value into its neighbour.
    for (int v = -12; v <= 12; ++v)
    {
        transpose.setValue (v);
        EXPECT_FLOAT_EQ (transpose.getNormalisedValue(), (float)(v + 12.5) / 25.0f) << v;
        EXPECT_EQ (transpose.getValue(), v) << v;
    }
}

TEST (ParameterRangedInt, NormalisedValuesAtAndBeyondTheEndsStayInRange)
{
    const QVParameterRanged<std::int32_t> transpose (-12, 12, 0);

    struct Case
    {
        float normalised;
        std::int32_t expected;
    };
    // At 1.0 the bucket number would be 25, one past the last, so it has to be held at 24, which
    // is 12. NaN fails every ordered comparison and still needs a defined result, the minimum.
    const Case cases[] = {
        { 0.0f, -12 },
        { 1.5f / 25.0f, -11 },
        { 0.5f, 0 },
        { 23.5f / 25.0f, 11 },
        { 24.5f / 25.0f, 12 },
        { 0.9999f, 12 },
        { 1.0f, 12 },
        { 1.5f, 12 },
        { -0.25f, -12 },
        { std::numeric_limits<float>::quiet_NaN(), -12 },
        { std::numeric_limits<float>::infinity(), 12 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (transpose.valueFromNormalised (c.normalised), c.expected) << c.normalised;
}

TEST (ParameterRangedIndex, NormalisedOneReadsTheLastIndex)
{
    // With an unsigned type the low end matters too: a negative float has no valid unsigned
    // conversion, so -1.0 must be clamped first.
    const QVParameterRanged<std::uint64_t> index (0, 20, 7);
    EXPECT_EQ (index.getValue(), 7u);
    EXPECT_EQ (index.valueFromNormalised (1.0f), 20u);
    EXPECT_EQ (index.valueFromNormalised (-1.0f), 0u);
}

TEST (ParameterRangedFloat, MapsLinearlyWithoutLimits)
{
    // The default lies outside the range and is kept as it is: (150 + 100) / 200 = 1.25.
    QVParameterRanged<float> fineTune (-100.0f, 100.0f, 150.0f);
    EXPECT_FLOAT_EQ (fineTune.getNormalisedValue(), 1.25f);
    EXPECT_FLOAT_EQ (fineTune.getValue(), 150.0f);

    fineTune.setValue (0.0f);
    EXPECT_FLOAT_EQ (fineTune.getNormalisedValue(), 0.5f);
    EXPECT_FLOAT_EQ (fineTune.valueFromNormalised (0.25f), -50.0f);
    EXPECT_FLOAT_EQ (fineTune.normalisedFromValue (-100.0f), 0.0f);

    const QVParameterRangedNorm<float> volume (0.75f);
    EXPECT_FLOAT_EQ (volume.getNormalisedValue(), 0.75f);

    const QVParameterRangedUnit<float> pan (0.0f);
    EXPECT_FLOAT_EQ (pan.getNormalisedValue(), 0.5f);
    EXPECT_FLOAT_EQ (pan.valueFromNormalised (0.0f), -1.0f);
    EXPECT_FLOAT_EQ (pan.valueFromNormalised (1.0f), 1.0f);
}

TEST (ParameterBool, SwitchesAtOneHalf)
{
    QVParameterBool enabled (true);
    EXPECT_EQ (enabled.getNormalisedValue(), 1.0f);

    enabled.setNormalisedValue (0.5f);
    EXPECT_TRUE (enabled.isOn());
    enabled.setNormalisedValue (0.4999f);
    EXPECT_FALSE (enabled.isOn());

    enabled.setOn (false);
    EXPECT_EQ (enabled.getNormalisedValue(), 0.0f);
}

TEST (ParameterEnum, StoresTheCentreOfEachIndex)
{
    const QVParameterEnum<std::int32_t> octave ({ 0, 1, 2, 3, 4 }, 2);
    EXPECT_FLOAT_EQ (octave.getNormalisedValue(), 0.5f);
    EXPECT_EQ (octave.getValue(), 2);

    const QVParameterEnum<QVVoiceMode> mode ({ QVVoiceMode::MONO, QVVoiceMode::LEGATO, QVVoiceMode::POLY },
                                             QVVoiceMode::POLY);
    EXPECT_FLOAT_EQ (mode.getNormalisedValue(), 5.0f / 6.0f);
    EXPECT_EQ (mode.getValue(), QVVoiceMode::POLY);

    QVParameterEnum<QVVoiceMode> byIndex ({ QVVoiceMode::MONO, QVVoiceMode::LEGATO, QVVoiceMode::POLY }, 0);
    // Each choice sits at (index + 0.5) / 3, so index 2 gives 2.5 / 3 = 5 / 6.
    const float centres[] = { 1.0f / 6.0f, 0.5f, 5.0f / 6.0f };
    for (std::uint64_t i = 0; i < 3; ++i)
    {
        byIndex.setValue (i);
        EXPECT_FLOAT_EQ (byIndex.getNormalisedValue(), centres[i]) << i;
        EXPECT_EQ (byIndex.getIndex(), i);
    }
}

TEST (ParameterEnum, NeverSelectsPastTheList)
{
    QVParameterEnum<std::int32_t> preset ({ 0, 1, 2, 3 }, 0);

    for (const float normalised : { 1.0f, 1.01f, 7.0f })
    {
        preset.setNormalisedValue (normalised);
        EXPECT_EQ (preset.getIndex(), 3u) << normalised;
        EXPECT_EQ (preset.getValue(), 3) << normalised;
    }

    preset.setNormalisedValue (-0.5f);
    EXPECT_EQ (preset.getValue(), 0);
    // For a list, valueFromNormalised gives an index and not an element, hence the lookup through
    // getElements.
    EXPECT_EQ (preset.getElements()[(size_t)preset.valueFromNormalised (1.0f)], 3);
}

TEST (ParameterEnum, SelectsByElement)
{
    QVParameterEnum<std::int32_t> values ({ 10, 20, 20, 30 }, 0);

    // With duplicates the first match wins. An absent element gives the size of the list, 4, which
    // is not a usable index.
    EXPECT_EQ (values.indexOf (20), 1u);
    EXPECT_EQ (values.indexOf (99), 4u);

    values.setIndexFromValue (20);
    EXPECT_EQ (values.getIndex(), 1u);
    EXPECT_FLOAT_EQ (values.getNormalisedValue(), 1.5f / 4.0f);

    // An element that is not in the list keeps the current choice.
    values.setIndexFromValue (99);
    EXPECT_EQ (values.getIndex(), 1u);
    EXPECT_EQ (values.getValue(), 20);
}
} // namespace
