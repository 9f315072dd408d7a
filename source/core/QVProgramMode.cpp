/*
 * Answers from a process-wide atomic override when one is set, otherwise from JUCE's own
 * application check.
 */
#include "core/QVProgramMode.h"

#include <atomic>

#include <juce_events/juce_events.h>

namespace
{
constexpr int notForced = -1;
std::atomic<int> forcedMode{ notForced };
} // namespace

bool QVProgramMode::isStandalone() noexcept
{
    const auto forced = forcedMode.load (std::memory_order_relaxed);
    return forced != notForced ? forced != 0 : juce::JUCEApplicationBase::isStandaloneApp();
}

QVProgramMode::Scoped::Scoped (bool standalone) noexcept
    : previous (forcedMode.exchange (standalone ? 1 : 0, std::memory_order_relaxed))
{
}

QVProgramMode::Scoped::~Scoped()
{
    // Puts back the value the constructor replaced, perhaps an outer scope's, so overlapping
    // scopes must end in reverse order.
    forcedMode.store (previous, std::memory_order_relaxed);
}
