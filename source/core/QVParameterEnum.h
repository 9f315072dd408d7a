#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

#include <juce_core/juce_core.h>

#include "core/QVParameterRanged.h"

// One element of a fixed list, chosen by an index parameter over 0..count-1. The index reads are
// limited to the list, so no stored or modulated value can select past its end.
template <typename T>
class QVParameterEnum : public QVParameterRanged<std::uint64_t>
{
public:
    QVParameterEnum (std::vector<T> elementList, std::uint64_t initialIndex)
        : QVParameterRanged<std::uint64_t> (0, lastIndexOf (elementList), initialIndex),
          elements (std::move (elementList))
    {
    }

    // Starts at the description's default index; the description's range is the list's.
    QVParameterEnum (std::vector<T> elementList, const QVValueDescription& value)
        : QVParameterEnum (std::move (elementList), (std::uint64_t)value.defaultValue)
    {
        jassert (value.minimum == 0.0 && value.maximum == (double)max);
    }

    // Starts at the first occurrence of an element. Only for lists of enumerations: on an integer list
    // an element and an index would be the same argument.
    QVParameterEnum (std::vector<T> elementList, const T& initialElement) requires (!std::is_integral_v<T>)
        : QVParameterEnum (elementList, (std::uint64_t)indexIn (elementList, initialElement))
    {
    }

    std::uint64_t getIndex() const noexcept { return QVParameterRanged<std::uint64_t>::getValue(); }

    // The element at the stored index.
    T getValue() const noexcept { return elements[(size_t)getIndex()]; }

    // The position of the first equal element, or the list size when there is none.
    std::uint64_t indexOf (const T& element) const noexcept { return indexIn (elements, element); }

    // Selects the first equal element. A value that is not in the list changes nothing, so a damaged
    // document keeps the current choice instead of selecting outside the list.
    void setIndexFromValue (const T& element) noexcept
    {
        const auto index = indexOf (element);
        if (index < elements.size())
            setValue (index);
    }

    const std::vector<T>& getElements() const noexcept { return elements; }

private:
    static std::uint64_t lastIndexOf (const std::vector<T>& list) noexcept
    {
        jassert (!list.empty());
        return list.empty() ? 0 : (std::uint64_t)list.size() - 1;
    }

    static std::uint64_t indexIn (const std::vector<T>& list, const T& element) noexcept
    {
        return (std::uint64_t) (std::find (list.begin(), list.end(), element) - list.begin());
    }

    const std::vector<T> elements;
};
