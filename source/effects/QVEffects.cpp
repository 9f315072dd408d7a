#include "effects/QVEffects.h"

#include "effects/QVEmpty.h"

namespace QVEffects
{
std::unique_ptr<QVEffectStateBase> createState (int typeId)
{
    if (!isValidEffectType (typeId))
        return nullptr;

    switch ((QVEffectType)typeId)
    {
        case QVEffectType::Empty:
            return std::make_unique<QVEmpty::State>();

        // Effects not built yet are made as the empty effect: the slot passes its signal on and saves
        // as an empty slot.
        case QVEffectType::Reverb:
        case QVEffectType::Delay:
        case QVEffectType::Equaliser:
        case QVEffectType::Filter:
        case QVEffectType::Distortion:
        case QVEffectType::Chorus:
        case QVEffectType::Phaser:
        case QVEffectType::LoFi:
        case QVEffectType::Compressor:
        case QVEffectType::Limiter:
        case QVEffectType::Noise:
            return std::make_unique<QVEmpty::State>();
    }

    return nullptr;
}

std::unique_ptr<QVEffectBase> createEffect (int typeId, QVPlayhead* playhead)
{
    if (!isValidEffectType (typeId))
        return nullptr;

    switch ((QVEffectType)typeId)
    {
        case QVEffectType::Empty:
            return std::make_unique<QVEmpty> (playhead);

        case QVEffectType::Reverb:
        case QVEffectType::Delay:
        case QVEffectType::Equaliser:
        case QVEffectType::Filter:
        case QVEffectType::Distortion:
        case QVEffectType::Chorus:
        case QVEffectType::Phaser:
        case QVEffectType::LoFi:
        case QVEffectType::Compressor:
        case QVEffectType::Limiter:
        case QVEffectType::Noise:
            return std::make_unique<QVEmpty> (playhead);
    }

    return nullptr;
}
} // namespace QVEffects
