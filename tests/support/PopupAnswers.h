#pragma once

// The open pop-ups of an instrument, read and answered as a press on their buttons answers them.

#include <vector>

#include <gtest/gtest.h>

#include "core/QVPopupController.h"

namespace tessellon::test
{
// Closes every open pop-up without answering it.
inline void closeAllPopups (QVPopupController& popups)
{
    while (auto* popup = popups.getNewestPopup())
        popups.dismissPopup (*popup);
}

inline std::vector<QVPopupType> openPopupTypes (const QVPopupController& popups)
{
    std::vector<QVPopupType> types;
    for (const auto& popup : popups.getPopups())
        types.push_back (popup->type);
    return types;
}

// The oldest open pop-up of the type, or null.
inline const QVPopupController::Popup* findPopup (const QVPopupController& popups, QVPopupType type)
{
    for (const auto& popup : popups.getPopups())
        if (popup->type == type)
            return popup.get();
    return nullptr;
}

// Presses the button of that result on the oldest open pop-up of the type.
inline void answerPopup (QVPopupController& popups, QVPopupType type, int result)
{
    if (const auto* popup = findPopup (popups, type))
        popups.pressButton (*popup, result);
    else
        ADD_FAILURE() << "no pop-up of type " << (int)type;
}
} // namespace tessellon::test
