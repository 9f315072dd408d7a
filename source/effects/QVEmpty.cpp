/*
 * Gives each pass-through effect its own State from construction on.
 */
#include "effects/QVEmpty.h"

namespace QVEffects
{
QVEmpty::QVEmpty (QVPlayhead* playheadToUse) : QVEffectBase (playheadToUse), state (std::make_unique<State>())
{
}
} // namespace QVEffects
