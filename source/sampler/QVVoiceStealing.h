#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

// The framework's choice of the voice to steal, for both synthesisers, without its heap work: the
// framework's own version empties its list of candidates with a call that also frees the list's storage,
// then grows it again, at every steal on the audio thread. The candidates live on the stack here.
//
// The oldest voice goes first, but the lowest and the highest note still held (released notes are not
// protected) are kept while anything else can go: first a voice already playing the wanted note, then
// the oldest released voice, then the oldest with no key down, then the oldest unprotected one, and
// only then the highest, or the lowest when only one is held.
namespace QVVoiceStealing
{
// The access differs between the plain and the MPE voice; Traits gives it as static functions:
// startedBefore, note, isReleased and isKeyDown. Only the voices the predicate accepts are candidates; a
// wanted note below 0 names none.
template <typename Traits, std::size_t maxVoices, typename Voice, typename Voices, typename IsCandidate>
Voice* choose (const Voices& voices, IsCandidate&& isCandidate, int wantedNote) noexcept
{
    std::array<Voice*, maxVoices> candidates{};
    std::size_t count = 0;
    Voice* low = nullptr;
    Voice* top = nullptr;

    for (auto* voice : voices)
    {
        if (count == maxVoices || !isCandidate (*voice))
            continue;

        candidates[count++] = voice;

        if (!Traits::isReleased (*voice))
        {
            const auto note = Traits::note (*voice);

            if (low == nullptr || note < Traits::note (*low))
                low = voice;

            if (top == nullptr || note > Traits::note (*top))
                top = voice;
        }
    }

    const auto begin = candidates.begin();
    const auto end = begin + (std::ptrdiff_t)count;
    std::sort (begin, end, [] (const Voice* a, const Voice* b) { return Traits::startedBefore (*a, *b); });

    // A single note held is protected as the lowest.
    if (top == low)
        top = nullptr;

    const auto first = [&] (auto&& suits) -> Voice*
    {
        const auto found = std::find_if (begin, end, suits);
        return found != end ? *found : nullptr;
    };

    const auto unprotected = [&] (const Voice* v) { return v != low && v != top; };

    if (wantedNote >= 0)
        if (auto* v = first ([&] (const Voice* c) { return Traits::note (*c) == wantedNote; }))
            return v;

    if (auto* v = first ([&] (const Voice* c) { return unprotected (c) && Traits::isReleased (*c); }))
        return v;

    if (auto* v = first ([&] (const Voice* c) { return unprotected (c) && !Traits::isKeyDown (*c); }))
        return v;

    if (auto* v = first (unprotected))
        return v;

    return top != nullptr ? top : low;
}
} // namespace QVVoiceStealing
