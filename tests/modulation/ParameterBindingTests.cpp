/*
 * Checks what a parameter reads when a binding is attached to it, without a manager or host. Each
 * test builds a source, a parameter and a binding on the stack, points the parameter's
 * modulationBinding at the binding and compares getModulatedValue with a value worked out by hand.
 * With a state the binding maps the source into a range; without one it is a chain that passes on
 * another parameter's modulated value. The pointer does not own the binding, so the tests clear it
 * before the binding goes out of scope.
 */
#include <memory>

#include <gtest/gtest.h>

#include "core/QVParameterEnum.h"
#include "core/QVParameterRanged.h"
#include "core/QVParameterRangedNorm.h"
#include "modulation/QVModulationBinding.h"

namespace
{
// Bypass and hold keep their defaults. The result is shared because bindings hold on to their
// state: a caller may pass it straight into a binding and keep no copy, or keep one to change
// settings while bound.
std::shared_ptr<QVModulationState> makeState (float rangeMin, float rangeMax, bool invert = false)
{
    auto state = std::make_shared<QVModulationState>();
    state->rangeMin = rangeMin;
    state->rangeMax = rangeMax;
    state->invert = invert;
    return state;
}

// A plain link gives rangeMin + source * width, an inverted one rangeMax - source * width. For
// 0.2..0.6 inverted at 0.25 that is 0.6 - 0.25 * 0.4 = 0.5; for -0.5..1.5 at 0.1 it is -0.3, which
// saturates to 0.
TEST (ParameterBinding, LinkMapsTheSourceIntoItsRange)
{
    struct Case
    {
        float rangeMin, rangeMax;
        bool invert;
        float source, expected;
    };
    const Case cases[] = {
        { 0.2f, 0.8f, false, 0.5f, 0.5f },
        { 0.2f, 0.8f, false, 1.0f, 0.8f },
        { 0.2f, 0.8f, true, 1.0f, 0.2f },
        { 0.2f, 0.8f, true, 0.0f, 0.8f },
        { 0.2f, 0.6f, true, 0.25f, 0.5f },
        // A range reaching outside 0..1 saturates...
        { -0.5f, 1.5f, false, 0.1f, 0.0f },
        { -0.5f, 1.5f, false, 0.9f, 1.0f },
        { -0.5f, 1.5f, false, 0.0f, 0.0f },
        { -0.5f, 1.5f, false, 0.5f, 0.5f },
        // ...one inside it passes even an out-of-range source through.
        { 0.0f, 1.0f, false, 0.3f, 0.3f },
        { 0.0f, 1.0f, true, 0.3f, 0.7f },
        { 0.0f, 1.0f, false, 1.3f, 1.3f },
        { 0.0f, 1.0f, false, -0.2f, -0.2f },
    };

    for (const auto& c : cases)
    {
        // The stored 0.9 equals none of the expected results, so a link that was ignored could not
        // pass unnoticed.
        QVParameterRangedNorm<float> parameter (0.9f);
        QVModulationSource source;
        source.value = c.source;

        const QVModulationBinding binding (&source, &parameter, makeState (c.rangeMin, c.rangeMax, c.invert));
        parameter.modulationBinding = &binding;

        EXPECT_FLOAT_EQ (parameter.getModulatedValue (0), c.expected)
            << c.rangeMin << ".." << c.rangeMax << (c.invert ? " inverted" : "") << " source " << c.source;
        EXPECT_FLOAT_EQ (parameter.getNormalisedValue(), 0.9f); // the link never writes the stored value

        parameter.modulationBinding = nullptr;
        EXPECT_FLOAT_EQ (parameter.getModulatedValue (0), 0.9f);
    }
}

// The state is consulted on each read, so changing it through the shared pointer takes effect
// without rebinding.
TEST (ParameterBinding, BypassAndHoldOverrideTheSource)
{
    QVParameterRangedNorm<float> parameter (0.3f);
    QVModulationSource source;
    source.value = 1.0f;
    auto state = makeState (0.0f, 0.5f);

    const QVModulationBinding binding (&source, &parameter, state);
    parameter.modulationBinding = &binding;
    EXPECT_FLOAT_EQ (parameter.getModulatedValue (0), 0.5f);

    state->bypass = true;
    EXPECT_FLOAT_EQ (parameter.getModulatedValue (0), 0.3f);
    state->bypass = false;
    EXPECT_FLOAT_EQ (parameter.getModulatedValue (0), 0.5f);

    state->heldValue = 0.42f;
    state->holding = true;
    source.value = 0.0f;
    // The held value is returned as it stands, not mapped again: through the range 0..0.5 it would
    // come out as 0.21. The source has moved to 0 meanwhile and has no say until the hold ends.
    EXPECT_FLOAT_EQ (parameter.getModulatedValue (0), 0.42f);
    state->holding = false;
    EXPECT_FLOAT_EQ (parameter.getModulatedValue (0), 0.0f);

    // Bypass wins over hold: the slider position, not the frozen value.
    state->holding = true;
    state->bypass = true;
    EXPECT_FLOAT_EQ (parameter.getModulatedValue (0), 0.3f);

    parameter.modulationBinding = nullptr;
}

TEST (ParameterBinding, ChainFollowsTheUpstreamParameterAndItsLink)
{
    QVParameterRanged<float> layerFineTune (-100.0f, 100.0f, 50.0f);
    QVParameterRanged<float> voiceFineTune (-100.0f, 100.0f, 0.0f);

    // Without a state there is no range to apply: the normalised value passes through. The stored
    // 50 is 0.75 of -100..100, and reads as 50 again only because both parameters have the same
    // range.
    const QVModulationBinding chain (&layerFineTune, &voiceFineTune);
    voiceFineTune.modulationBinding = &chain;
    EXPECT_FLOAT_EQ (voiceFineTune.valueFromNormalised (voiceFineTune.getModulatedValue (0)), 50.0f);

    layerFineTune.setValue (-20.0f);
    EXPECT_FLOAT_EQ (voiceFineTune.valueFromNormalised (voiceFineTune.getModulatedValue (0)), -20.0f);

    QVModulationSource engine;
    engine.value = 1.0f;
    const QVModulationBinding link (&engine, &layerFineTune, makeState (0.25f, 0.75f));
    layerFineTune.modulationBinding = &link;
    // The layer's stored -20 is 0.4 normalised, so 0.75 can come only from the engine's link, read
    // through the chain. Removing that link brings the -20 back.
    EXPECT_FLOAT_EQ (voiceFineTune.getModulatedValue (0), 0.75f);

    layerFineTune.modulationBinding = nullptr;
    EXPECT_FLOAT_EQ (voiceFineTune.valueFromNormalised (voiceFineTune.getModulatedValue (0)), -20.0f);

    voiceFineTune.modulationBinding = nullptr;
    EXPECT_FLOAT_EQ (voiceFineTune.valueFromNormalised (voiceFineTune.getModulatedValue (0)), 0.0f);
}

TEST (ParameterBinding, BypassedLinkOnAChainedParameterReportsItsOwnValue)
{
    QVParameterRangedNorm<float> layerAttack (0.6f);
    QVParameterRangedNorm<float> voiceAttack (0.0f);
    QVModulationSource strike;
    strike.value = 1.0f;

    auto state = makeState (0.0f, 1.0f);
    state->bypass = true;
    const QVModulationBinding mpeBinding (&strike, &voiceAttack, state);
    voiceAttack.modulationBinding = &mpeBinding;

    // Bypass falls back to the parameter that carries the binding, here 0.0, and not to the
    // source's 1.
    EXPECT_FLOAT_EQ (voiceAttack.getModulatedValue (0), 0.0f);
    voiceAttack.modulationBinding = nullptr;
}

TEST (ParameterBinding, ModulatedOneStaysInsideAnEnumeration)
{
    QVParameterEnum<std::int32_t> preset ({ 0, 1, 2, 3 }, 0);
    QVModulationSource controller;
    controller.value = 1.0f;

    const QVModulationBinding binding (&controller, &preset, makeState (0.0f, 1.0f));
    preset.modulationBinding = &binding;

    // Full modulation must land on the last index, 3, since an index of 4 would run past the four
    // elements. The result is an index, which getElements then turns into the value.
    const auto index = preset.valueFromNormalised (preset.getModulatedValue (0));
    EXPECT_EQ (index, 3u);
    EXPECT_EQ (preset.getElements()[(size_t)index], 3);
    preset.modulationBinding = nullptr;
}

TEST (ParameterBinding, BindingsRegisterInTheirState)
{
    QVParameterRangedNorm<float> parameter (0.0f);
    QVModulationSource source;
    auto state = makeState (0.0f, 1.0f);

    {
        const QVModulationBinding own (&source, &parameter, state);
        // The sizes are asserted, not just expected, because the indexing that follows would be
        // undefined on a shorter list.
        ASSERT_EQ (state->bindings.size(), 1u);
        EXPECT_EQ (state->bindings[0], &own);

        {
            const QVModulationBinding copy (own);
            ASSERT_EQ (state->bindings.size(), 2u);
            EXPECT_EQ (state->bindings[1], &copy);
        }
        ASSERT_EQ (state->bindings.size(), 1u);
        EXPECT_EQ (state->bindings[0], &own);

        auto other = makeState (0.0f, 1.0f);
        QVModulationBinding assigned (&source, &parameter, other);
        // Assignment has to leave the old state's list as well as join the new one, or the old
        // state would keep a pointer to a binding that no longer belongs to it.
        assigned = own;
        EXPECT_TRUE (other->bindings.empty());
        EXPECT_EQ (state->bindings.size(), 2u);
    }
    EXPECT_TRUE (state->bindings.empty());
    // The last owner is this test: each destroyed binding gave up its share of the state along
    // with its entry in the list.
    EXPECT_EQ (state.use_count(), 1);

    // A chain has no state and registers nowhere.
    QVParameterRangedNorm<float> upstream (0.0f);
    const QVModulationBinding chain (&upstream, &parameter);
    EXPECT_EQ (chain.state, nullptr);
}

TEST (ParameterBinding, CopiedParameterKeepsItsValueButStartsUnbound)
{
    QVParameterRanged<float> original (0.0f, 10.0f, 4.0f);
    QVModulationSource source;
    source.value = 1.0f;
    const QVModulationBinding binding (&source, &original, makeState (0.0f, 1.0f));
    original.modulationBinding = &binding;

    // The copy reads 4 / 10 = 0.4, while the bound original would read 1.0. A copied pointer would
    // tie the new parameter to a binding made for another one.
    const QVParameterRanged<float> copy (original);
    EXPECT_FLOAT_EQ (copy.getValue(), 4.0f);
    EXPECT_EQ (copy.modulationBinding.load(), nullptr);
    EXPECT_FLOAT_EQ (copy.getModulatedValue (0), 0.4f);

    original.modulationBinding = nullptr;
}
} // namespace
