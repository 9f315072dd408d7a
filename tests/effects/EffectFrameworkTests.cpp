/*
 * Checks the machinery that effects share: parameter identifiers, registration in a State,
 * creation by type, and the way an instance follows its common State. A value travels from a
 * common parameter through the record made by bindChain to the instance's own parameter, is read
 * with getModulatedValue and is then mapped into its range. A small State with three kinds of
 * parameter plays the effect in the binding tests. Bindings are raw pointers, so the tests keep
 * sources and links alive while they are attached and detach those that would go first.
 */
#include <memory>
#include <type_traits>

#include <gtest/gtest.h>

#include "core/QVParameterBool.h"
#include "core/QVParameterEnum.h"
#include "core/QVParameterRanged.h"
#include "core/QVParameterRangedNorm.h"
#include "core/QVPlayhead.h"
#include "effects/QVEffects.h"
#include "effects/QVEmpty.h"
#include "effects/QVVolumePan.h"

namespace
{
// A State with one parameter of each kind an effect reads: a list, an integer range and a float.
class ListIntFloatState : public QVEffectStateBase
{
public:
    struct Parameters
    {
        // Each element equals its own index, so a result of 3 means the last entry was reached.
        QVParameterEnum<int> preset{ { 0, 1, 2, 3 }, 0 };
        QVParameterRanged<int> rate{ 0, 20, 7 };
        QVParameterRangedNorm<float> mix{ 0.1f };
    };

    ListIntFloatState()
    {
        // The upper-case name is deliberate: a later test expects it back as "preset". The order
        // of these calls is the order of getEntries, and each entry keeps the address of this
        // object's own parameter.
        addParameter (QVEffects::hashParameterName ("preset"), "PRESET", &parameters.preset);
        addParameter (QVEffects::hashParameterName ("rate"), "rate", &parameters.rate);
        addParameter (QVEffects::hashParameterName ("dry_wet"), "dry_wet", &parameters.mix);
    }

    juce::String getName() const override { return "Test"; }
    juce::uint8 getTypeId() const override { return 1; }

    Parameters parameters;
};

// What an effect sees: its own parameters read through getModulatedValue, mapped into their ranges.
struct Seen
{
    int preset;
    int rate;
    float mix;
};

Seen seenBy (const ListIntFloatState& own)
{
    // getModulatedValue gives a normalised value, and valueFromNormalised turns it into an index
    // or number.
    const auto& p = own.parameters;
    const auto presetIndex = p.preset.valueFromNormalised (p.preset.getModulatedValue (0));
    // The list is indexed without a check, and a negative index would become a huge one in the
    // cast. Only the limits inside valueFromNormalised keep this read in bounds.
    return { p.preset.getElements()[(size_t)presetIndex],
             p.rate.valueFromNormalised (p.rate.getModulatedValue (0)),
             p.mix.valueFromNormalised (p.mix.getModulatedValue (0)) };
}

std::shared_ptr<QVModulationState> makeLinkState (float rangeMin, float rangeMax)
{
    auto state = std::make_shared<QVModulationState>();
    state->rangeMin = rangeMin;
    state->rangeMax = rangeMax;
    return state;
}

TEST (EffectFramework, IdentifiersAreTheLowerCaseNameHash)
{
    // Each step multiplies the hash by 101 and adds the next character. For "pan": 112, then 112 x
    // 101 + 97 = 11409, then 11409 x 101 + 110 = 1152419. Longer names wrap around at 64 bits.
    EXPECT_EQ (QVEffects::hashParameterName ("pan"), 1152419u);
    EXPECT_EQ (QVEffects::hashParameterName ("volume"), 1251855040764u);
    EXPECT_EQ (QVEffects::hashParameterName ("dry_wet"), 107362856928566u);
    EXPECT_EQ (QVEffects::hashParameterName ("delay_time_left"), 10373685657847919651u);
    // The same value as in the line above, in hexadecimal.
    EXPECT_EQ (QVEffects::hashParameterName ("delay_time_left"), 0x8FF6BC24C796F423u);

    // Letters are lowered before hashing, so a name's spelling in capitals cannot change its
    // identifier.
    EXPECT_EQ (QVEffects::hashParameterName ("Dry_WET"), 107362856928566u);
    EXPECT_EQ (QVEffects::makeParameterIdentifier ("Dry_WET"), 107362856928566u);

    // Every group's compiled identifiers agree with JUCE's hash of the name.
    for (int type = -1; type <= numEffectTypes; ++type)
        for (const auto& id : QVEffects::getParameterIds (type))
            EXPECT_EQ (id.identifier,
                       (juce::uint64)juce::String (id.name.data(), id.name.size()).hashCode64())
                << id.name;

    // Volume/Pan reports type 0, as Empty does, so getParameterIds never returns its identifiers
    // and its table needs a loop of its own.
    for (const auto& id : QVEffects::volumePanParameterIds)
        EXPECT_EQ (id.identifier,
                   QVEffects::makeParameterIdentifier (juce::String (id.name.data(), id.name.size())));

    EXPECT_EQ (QVEffects::getParameterIds ((int)QVEffectType::Delay).size(), 8u);
    EXPECT_EQ (QVEffects::getParameterIds ((int)QVEffectType::Delay)[0].name, "delay_time_left");
    EXPECT_TRUE (QVEffects::getParameterIds ((int)QVEffectType::Empty).empty());
    EXPECT_TRUE (QVEffects::getParameterIds (12).empty());
}

// Every effect registers each parameter with the description it starts from: the name gives the id,
// the range and the default are the parameter's own.
TEST (EffectFramework, EveryParameterIsRegisteredWithTheDescriptionItStartsFrom)
{
    // Returns nothing because ASSERT_NE needs that. A failed assertion leaves only this call, so
    // the remaining states are still checked.
    const auto check = [] (const QVEffectStateBase& state)
    {
        for (const auto& entry : state.getEntries())
        {
            SCOPED_TRACE (state.getName() + " " + entry.name);
            ASSERT_NE (entry.value, nullptr);
            const auto& value = *entry.value;
            EXPECT_EQ (entry.name, juce::String (value.name.data(), value.name.size()));
            EXPECT_EQ (entry.identifier, QVEffects::hashParameterName (value.name));

            // The limits and default in the description are cast to the parameter's own number
            // type, so that the comparison can be exact for floats and integers alike.
            const auto expectRange = [&value, &entry] (const auto& p)
            {
                using T = std::remove_cvref_t<decltype (p.min)>;
                EXPECT_EQ (p.min, (T)value.minimum);
                EXPECT_EQ (p.max, (T)value.maximum);
                EXPECT_EQ (entry.parameter->getNormalisedValue(),
                           p.normalisedFromValue ((T)value.defaultValue));
            };

            // The casts try the known kinds in turn. A switch has no range to compare, so only its
            // default is checked, with 0.5 or more meaning on. A new kind of parameter fails here
            // until it gets a branch, instead of passing unchecked.
            if (auto* f = dynamic_cast<const QVParameterRanged<float>*> (entry.parameter))
                expectRange (*f);
            else if (auto* i = dynamic_cast<const QVParameterRanged<std::int32_t>*> (entry.parameter))
                expectRange (*i);
            else if (auto* e = dynamic_cast<const QVParameterRanged<std::uint64_t>*> (entry.parameter))
                expectRange (*e);
            else if (auto* b = dynamic_cast<const QVParameterBool*> (entry.parameter))
                EXPECT_EQ (b->isOn(), value.defaultValue >= 0.5);
            else
                ADD_FAILURE() << "a parameter of no known kind";
        }
    };

    for (int type = 0; type < numEffectTypes; ++type)
    {
        const auto state = QVEffects::createState (type);
        check (*state);

        const auto ids = QVEffects::getParameterIds (type);
        // Stops the test before the loop below could index past the shorter of the two lists.
        ASSERT_EQ (ids.size(), state->getEntries().size());

        for (size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ (ids[i].value, state->getEntries()[i].value);
    }

    // createState gives Empty for type 0, so Volume/Pan has to be checked by itself.
    check (QVEffects::QVVolumePan::State());
}

TEST (EffectFramework, StatesRegisterLowerCaseNamesInOrder)
{
    ListIntFloatState state;
    ASSERT_EQ (state.getEntries().size(), 3u);
    EXPECT_EQ (state.getParameterName (0), "preset");
    EXPECT_EQ (state.getParameterName (2), "dry_wet");
    EXPECT_EQ (state.getEntries()[2].identifier, 107362856928566u);
    // The entry must point at the parameter inside this very State, since loading and binding work
    // through the entries.
    EXPECT_EQ (state.getEntries()[1].parameter, &state.parameters.rate);

    const QVEffects::QVVolumePan::State volumePan;
    EXPECT_EQ (volumePan.getName(), "Volume/Pan");
    EXPECT_EQ (volumePan.getTypeId(), 0);
    ASSERT_EQ (volumePan.getEntries().size(), 2u);
    EXPECT_EQ (volumePan.getParameterName (0), "volume");
    EXPECT_EQ (volumePan.getEntries()[0].identifier, 1251855040764u);
    EXPECT_EQ (volumePan.getEntries()[1].identifier, 1152419u);
    EXPECT_FLOAT_EQ (volumePan.getParameters().volume.getNormalisedValue(), 0.75f);
    EXPECT_FLOAT_EQ (volumePan.getParameters().pan.getNormalisedValue(), 0.5f);
}

TEST (EffectFramework, FactoryMakesNothingForUnknownTypes)
{
    QVPlayhead playhead;

    // 256 and -1 would turn into 0 and 255 if cut down to the byte that getTypeId returns, and 0
    // is a real type. The range must therefore be checked on the full int.
    for (int type : { 12, 255, -1, 256 })
    {
        EXPECT_EQ (QVEffects::createState (type), nullptr) << type;
        EXPECT_EQ (QVEffects::createEffect (type, &playhead), nullptr) << type;
    }

    auto state = QVEffects::createState (QVEffectType::Empty);
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getTypeId(), 0);
    EXPECT_EQ (state->getName(), "Empty");

    // Every slot type can be made (those not built yet as the empty effect), so a stored type never
    // leaves a slot without contents.
    for (int type = 0; type < numEffectTypes; ++type)
    {
        EXPECT_NE (QVEffects::createState (type), nullptr) << type;
        EXPECT_NE (QVEffects::createEffect (type, &playhead), nullptr) << type;
    }
}

TEST (EffectFramework, EmptyEffectPassesTheSignalAndWritesNothing)
{
    QVPlayhead playhead;
    auto effect = QVEffects::createEffect (QVEffectType::Empty, &playhead);
    auto common = QVEffects::createState (QVEffectType::Empty);

    // The order is bind, prepare, process. Empty has no parameters, so binding leaves no records
    // behind.
    effect->bindToCommonState (*common);
    EXPECT_TRUE (effect->getState()->getChainBindings().empty());
    effect->prepare (48000.0, 128);

    juce::AudioBuffer<float> buffer (2, 64);
    for (int i = 0; i < 64; ++i)
    {
        // The channels get different signals, so swapped or doubled channels would be noticed.
        buffer.setSample (0, i, std::sin ((float)i * 0.3f));
        buffer.setSample (1, i, -0.5f + (float)i / 64.0f);
    }
    // The source owns its samples, so this copy is a deep one and keeps the input while process
    // overwrites the buffer.
    juce::AudioBuffer<float> original (buffer);
    juce::MidiBuffer midi;
    effect->process (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));

    juce::XmlElement element ("S");
    common->saveToXml (element);
    EXPECT_EQ (element.getNumAttributes(), 0);
}

TEST (EffectFramework, InstancesFollowTheCommonStateUntilAPerVoiceBindingTakesOver)
{
    // Declared before the instance that is bound to it, and so destroyed after it.
    ListIntFloatState common;
    ListIntFloatState own;

    own.bindChain (common);
    ASSERT_EQ (own.getChainBindings().size(), 3u);

    // Set after bindChain on purpose: the instance must read the common value at the moment of the
    // read, not a copy from binding time.
    common.parameters.mix.setValue (0.6f);
    common.parameters.rate.setValue (13);
    EXPECT_FLOAT_EQ (seenBy (own).mix, 0.6f);
    EXPECT_EQ (seenBy (own).rate, 13);

    // Own values are never written: they stay at the defaults.
    EXPECT_FLOAT_EQ (own.parameters.mix.getValue(), 0.1f);
    EXPECT_EQ (own.parameters.rate.getValue(), 7);

    // A per-voice binding replaces one input...
    QVModulationSource voiceSource;
    voiceSource.value = 0.25f;
    const QVModulationBinding perVoice (&voiceSource, &own.parameters.mix, makeLinkState (0.0f, 1.0f));
    // Takes the place of the pointer that bindChain had set, on this one parameter; the rate still
    // follows the common State.
    own.parameters.mix.modulationBinding = &perVoice;
    EXPECT_FLOAT_EQ (seenBy (own).mix, 0.25f);
    EXPECT_EQ (seenBy (own).rate, 13);

    // ...until the next binding pass, which re-points without adding records.
    const auto* firstRecord = own.getChainBindings().data();
    own.bindChain (common);
    EXPECT_EQ (own.getChainBindings().size(), 3u);
    EXPECT_EQ (own.getChainBindings().data(), firstRecord);
    EXPECT_FLOAT_EQ (seenBy (own).mix, 0.6f);

    // An ordinary link on the common parameter reaches the instance through the chain.
    QVModulationSource engine;
    engine.value = 0.5f;
    const QVModulationBinding link (&engine, &common.parameters.mix, makeLinkState (0.2f, 0.4f));
    // The common mix is still stored as 0.6, but the instance must see the linked result, 0.3.
    common.parameters.mix.modulationBinding = &link;
    EXPECT_FLOAT_EQ (seenBy (own).mix, 0.3f);
    common.parameters.mix.modulationBinding = nullptr;

    // An instance never bound reads its own defaults.
    const ListIntFloatState unbound;
    EXPECT_EQ (seenBy (unbound).preset, 0);
    EXPECT_EQ (seenBy (unbound).rate, 7);
}

TEST (EffectFramework, ListAndIntegerReadsStayInsideTheirTablesAtTheTop)
{
    struct Case
    {
        const char* what;
        float commonValue;     // stored normalised value of every common parameter
        // Equal limits, the default, mean that the row has no per-voice link and tests the common
        // value alone.
        float perVoiceMin = 0; // a per-voice link on every instance parameter, when max > min
        float perVoiceMax = 0;
        float source = 0;
    };
    const Case cases[] = {
        { "common at 1.0", 1.0f },
        { "common above 1", 1.7f },
        { "common below 0", -0.3f },
        { "per-voice link at the top", 0.5f, 0.0f, 1.0f, 1.0f },
        { "per-voice link saturating", 0.5f, -0.5f, 1.5f, 1.0f },
        { "per-voice source above 1", 0.5f, 0.0f, 1.0f, 1.4f },
    };

    for (const auto& c : cases)
    {
        ListIntFloatState common;
        ListIntFloatState own;
        own.bindChain (common);

        // Written through the entries, so all three kinds of parameter receive the same raw value,
        // even outside 0 to 1.
        for (auto& entry : common.getEntries())
            entry.parameter->setNormalisedValue (c.commonValue);

        QVModulationSource source;
        source.value = c.source;
        // Each binding has its own allocation, so the pointers handed to the parameters stay valid
        // when the vector grows.
        std::vector<std::unique_ptr<QVModulationBinding>> perVoice;

        if (c.perVoiceMax > c.perVoiceMin)
            for (auto& entry : own.getEntries())
                entry.parameter->modulationBinding =
                    perVoice
                        .emplace_back (std::make_unique<QVModulationBinding> (
                            &source, entry.parameter, makeLinkState (c.perVoiceMin, c.perVoiceMax)))
                        .get();

        // In the saturating row the link gives -0.5 + 1.0 x 2.0 = 1.5, which must end at the top
        // entry like 1.0.
        const auto seen = seenBy (own);
        EXPECT_GE (seen.preset, 0) << c.what;
        EXPECT_LE (seen.preset, 3) << c.what;
        EXPECT_GE (seen.rate, 0) << c.what;
        EXPECT_LE (seen.rate, 20) << c.what;

        // At 1.0 a list of 4 and a range of 21 steps would give 4 and 21, each one past the end,
        // so 3 and 20 are expected. The other row, below 0, is only checked against the limits.
        if (c.commonValue >= 1.0f || c.source >= 1.0f)
        {
            EXPECT_EQ (seen.preset, 3) << c.what;
            EXPECT_EQ (seen.rate, 20) << c.what;
        }

        // The bindings and their source are destroyed before the instance, so they are detached
        // first.
        for (auto& entry : own.getEntries())
            entry.parameter->modulationBinding = nullptr;
    }
}
} // namespace
