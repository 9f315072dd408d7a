#pragma once

#include <cstdint>

// The layer whose arpeggiator the arp page shows, one tab per layer.
enum class QVArpEnginesPanels : std::uint8_t
{
    layer1 = 0,
    layer2 = 1,
    layer3 = 2,
    layer4 = 3
};
