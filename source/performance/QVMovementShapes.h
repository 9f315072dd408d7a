#pragma once

#include <cstdint>

// The paths along which the XY pad can move its puck on its own. Stored values past the list move
// nothing.
enum class QVMovementShapes : std::uint8_t
{
    circle = 0,
    square = 1,
    triangle = 2,
    invertedTriangle = 3,
    infinite = 4,
    eight = 5,
    random = 6,    // a new random point every quarter tour
    randomMove = 7 // gliding between random points
};
