#pragma once

// The overlay panel shown above the editor's main area.
enum QVExtraPanel : int
{
    QVExtraPanelNone = 0,
    QVExtraPanelInfo = 1,
    QVExtraPanelSettings = 2
};
