#pragma once

#include <cstdint>

// What a saved document is for; every writer and reader of the saved tree takes it. A host state and a
// preset name an untouched layer's sounds by its group, an undo snapshot always holds them.
enum class QVDocumentMode : std::uint8_t
{
    hostState = 0,
    preset = 1,
    undo = 2
};
