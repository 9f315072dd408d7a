/*
 * Lends prebuilt stages to owners, which are told apart only by address. prepare builds a complete
 * set aside and swaps it in through the published pointer, which the other methods load to reach
 * the slots, while owned keeps the set alive. A slot's owner field alone decides who holds its
 * stage: acquire overwrites it, release clears it and holds compares it. An owner that loses its
 * stage gets no call, so it has to ask holds before using the stage again.
 */
#include "sampler/QVRepitchingPool.h"

#include <algorithm>
#include <cmath>

#include "sampler/QVSamplerVoiceMPEBackendRepitching.h"

int QVRepitchingPool::capacityFor (double outputRate) noexcept
{
    // The stretcher works at the output rate, at most the working rate's ceiling.
    const auto rate = std::min (outputRate, QVSamplerVoiceMPEBackendRepitching::maxWorkingRate);

    // Written as a negation so that a NaN rate lands here too.
    if (!(rate > 0.0))
        return stagesAt48k;

    // The 0.01 keeps a quotient that falls just short of a whole number from losing a stage. At
    // 64000 Hz, 6.01 gives 6; at 44100 Hz, about 8.72 is floored to 8.
    return std::clamp ((int)std::floor (stagesAt48k * 48000.0 / rate + 0.01), 1, stagesAt48k);
}

QVRepitchingPool::QVRepitchingPool() = default;

QVRepitchingPool::~QVRepitchingPool() = default;

void QVRepitchingPool::prepare (double outputRate, int count)
{
    if (!(outputRate > 0.0) || count <= 0)
        return;

    if (owned != nullptr && owned->rate == outputRate && (int)owned->slots.size() >= count)
        return;

    // Built aside: nothing is published before every stage is complete.
    auto stages = std::make_unique<Stages>();
    stages->rate = outputRate;
    stages->slots.reserve ((size_t)count);

    for (int i = 0; i < count; ++i)
    {
        auto slot = std::make_unique<Slot>();
        slot->stage = std::make_unique<QVSamplerVoiceMPEBackendRepitching>();
        slot->stage->prepareAhead (outputRate);
        stages->slots.push_back (std::move (slot));
    }

    // Must precede the move below, which destroys the old set: published then never points at
    // freed stages.
    published.store (stages.get(), std::memory_order_release);
    owned = std::move (stages);
}

int QVRepitchingPool::getNumStages() const noexcept
{
    const auto* stages = published.load (std::memory_order_acquire);
    return stages != nullptr ? (int)stages->slots.size() : 0;
}

double QVRepitchingPool::getRate() const noexcept
{
    const auto* stages = published.load (std::memory_order_acquire);
    return stages != nullptr ? stages->rate : 0.0;
}

QVSamplerVoiceMPEBackendRepitching* QVRepitchingPool::acquire (const void* owner) noexcept
{
    auto* stages = published.load (std::memory_order_acquire);

    if (stages == nullptr || stages->slots.empty())
        return nullptr;

    Slot* chosen = nullptr;

    for (auto& slot : stages->slots)
    {
        if (slot->owner.load (std::memory_order_relaxed) == nullptr)
        {
            chosen = slot.get();
            break;
        }

        // With no slot free, the smallest since wins: held slots stamped 5, 3 and 9 yield the
        // second.
        if (chosen == nullptr || slot->since < chosen->since)
            chosen = slot.get();
    }

    chosen->owner.store (owner, std::memory_order_relaxed);
    chosen->since = ++acquisitions;
    return chosen->stage.get();
}

// Compares addresses without dereferencing the stage, so a pointer to a replaced one may be
// passed.
const QVRepitchingPool::Slot*
QVRepitchingPool::find (const QVSamplerVoiceMPEBackendRepitching* stage) const noexcept
{
    if (const auto* stages = published.load (std::memory_order_acquire))
        for (const auto& slot : stages->slots)
            if (slot->stage.get() == stage)
                return slot.get();

    return nullptr;
}

void QVRepitchingPool::release (const void* owner, const QVSamplerVoiceMPEBackendRepitching* stage) noexcept
{
    if (auto* slot = const_cast<Slot*> (find (stage)))
    {
        const void* expected = owner;
        // Clears the slot only if the caller is still its owner, so a late release cannot take the
        // stage from its new holder.
        slot->owner.compare_exchange_strong (expected, nullptr, std::memory_order_relaxed);
    }
}

bool QVRepitchingPool::holds (const void* owner,
                              const QVSamplerVoiceMPEBackendRepitching* stage) const noexcept
{
    const auto* slot = find (stage);
    return slot != nullptr && slot->owner.load (std::memory_order_relaxed) == owner;
}

int QVRepitchingPool::getNumHeld() const noexcept
{
    int held = 0;

    if (const auto* stages = published.load (std::memory_order_acquire))
        for (const auto& slot : stages->slots)
            held += slot->owner.load (std::memory_order_relaxed) != nullptr ? 1 : 0;

    return held;
}
