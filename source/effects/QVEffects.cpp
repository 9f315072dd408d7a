/*
 * Turns a type number into an effect or its State, and lists the parameters of each type. Both
 * factories hand a small generic lambda to forEffectType, which calls it with the class that
 * belongs to the number. getParameterIds uses createState in turn: its first call builds one State
 * per type, copies out what they registered and discards them.
 */
#include "effects/QVEffects.h"

#include <type_traits>
#include <vector>

#include "effects/QVChorus.h"
#include "effects/QVCompressor.h"
#include "effects/QVDelay.h"
#include "effects/QVDistortion.h"
#include "effects/QVEmpty.h"
#include "effects/QVEqualiser.h"
#include "effects/QVFilter.h"
#include "effects/QVLimiter.h"
#include "effects/QVLoFi.h"
#include "effects/QVNoise.h"
#include "effects/QVPhaser.h"
#include "effects/QVReverb.h"

namespace QVEffects
{
namespace
{
// The one table from type id to effect class; both factories read it, so a State and its effect can
// never disagree on a type.
template <typename Make>
auto forEffectType (int typeId, Make&& make) -> decltype (make (std::type_identity<QVEmpty>{}))
{
    // The check comes before the cast because the enum is eight bits wide: 261 would wrap to 5 and
    // make a distortion.
    if (!isValidEffectType (typeId))
        return nullptr;

    switch ((QVEffectType)typeId)
    {
        case QVEffectType::Empty:
            return make (std::type_identity<QVEmpty>{});
        case QVEffectType::Reverb:
            return make (std::type_identity<QVReverb>{});
        case QVEffectType::Delay:
            return make (std::type_identity<QVDelay>{});
        case QVEffectType::Equaliser:
            return make (std::type_identity<QVEqualiser>{});
        case QVEffectType::Filter:
            return make (std::type_identity<QVFilter>{});
        case QVEffectType::Distortion:
            return make (std::type_identity<QVDistortion>{});
        case QVEffectType::Chorus:
            return make (std::type_identity<QVChorus>{});
        case QVEffectType::Phaser:
            return make (std::type_identity<QVPhaser>{});
        case QVEffectType::LoFi:
            return make (std::type_identity<QVLoFi>{});
        case QVEffectType::Compressor:
            return make (std::type_identity<QVCompressor>{});
        case QVEffectType::Limiter:
            return make (std::type_identity<QVLimiter>{});
        case QVEffectType::Noise:
            return make (std::type_identity<QVNoise>{});
    }

    return nullptr;
}
} // namespace

std::unique_ptr<QVEffectStateBase> createState (int typeId)
{
    // The lambda spells out the base pointer as its return type. Left to deduction it would differ
    // per class, while forEffectType returns whatever the QVEmpty call gives.
    return forEffectType (typeId,
                          [] (auto type) -> std::unique_ptr<QVEffectStateBase>
                          { return std::make_unique<typename decltype (type)::type::State>(); });
}

std::unique_ptr<QVEffectBase> createEffect (int typeId, QVPlayhead* playhead)
{
    return forEffectType (typeId,
                          [playhead] (auto type) -> std::unique_ptr<QVEffectBase>
                          { return std::make_unique<typename decltype (type)::type> (playhead); });
}

std::span<const ParameterId> getParameterIds (int typeId)
{
    // Built once, even if several threads arrive together, and unchanged afterwards, so the
    // returned spans stay valid. The first call allocates.
    static const auto groups = []
    {
        std::array<std::vector<ParameterId>, numEffectTypes> made;

        for (int type = 0; type < numEffectTypes; ++type)
        {
            const auto state = createState (type);

            for (const auto& entry : state->getEntries())
            {
                jassert (entry.value != nullptr); // every effect registers its parameters by description
                // The name is a view into the description, not into the entry's string, which dies
                // with the State at the end of this pass.
                made[(size_t)type].push_back ({ entry.value->name, entry.identifier, entry.value });
            }
        }

        return made;
    }();

    if (!isValidEffectType (typeId))
        return {};

    return groups[(size_t)typeId];
}
} // namespace QVEffects
