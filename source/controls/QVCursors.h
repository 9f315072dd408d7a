#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Cursors of our own. The framework's dragging hand on X11 is decoded from a built-in GIF whose decoder
// reads outside its table (UBSan stops there), so the editor draws its own.
namespace QVCursors
{
// A closed hand for what can be dragged: white with a dark edge, its hot spot in the palm.
juce::MouseCursor draggingHand();

// The 16 x 16 picture of that cursor.
juce::Image draggingHandImage();
} // namespace QVCursors
