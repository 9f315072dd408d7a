#pragma once

#include <memory>

#include "effects/QVEffectBase.h"
#include "effects/QVEffectStateBase.h"
#include "effects/QVEffectType.h"

class QVPlayhead;

// Making effects by type id, for the effects stack. A number that names no type (outside 0..11) makes
// nothing: the callers leave the slot as it is.
namespace QVEffects
{
std::unique_ptr<QVEffectStateBase> createState (int typeId);
std::unique_ptr<QVEffectBase> createEffect (int typeId, QVPlayhead* playhead);

inline std::unique_ptr<QVEffectStateBase> createState (QVEffectType type)
{
    return createState ((int)type);
}

inline std::unique_ptr<QVEffectBase> createEffect (QVEffectType type, QVPlayhead* playhead)
{
    return createEffect ((int)type, playhead);
}
} // namespace QVEffects
