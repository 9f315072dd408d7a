#pragma once

#include <cstdint>

// The colours a pack gives the interface, by index.
enum QVColourDestinations : std::uint8_t
{
    QVColourLayer0 = 0,
    QVColourLayer1 = 1,
    QVColourLayer2 = 2,
    QVColourLayer3 = 3,
    QVColourPanelTop = 4,
    QVColourPanelBottom = 5,
    QVColourButton = 6
};

constexpr int numColourDestinations = 7;
