#pragma once

// The main page the editor shows. Stored in the host state as an integer; values outside 1..8 show
// no page.
enum QVEditorPanel : int
{
    QVEditorPanelNone = 0, // the layers view
    QVEditorPanelControls = 1,
    QVEditorPanelEffects = 2,
    QVEditorPanelModulation = 3,
    QVEditorPanelMaster = 4,
    QVEditorPanelSoundEditor = 5,
    QVEditorPanelArpeggiator = 6,
    QVEditorPanelVector = 7,
    QVEditorPanelChords = 8
};
