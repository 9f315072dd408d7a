#pragma once

#include <optional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "modulation/QVModulationDestDescriptor.h"

class QVState;

// A page of the editor: the library, a main page, the top bar, the layers block or the sound editor.
// The editor holds its pages as a list of these and drives every one the same way: it binds a page to
// the current state once built and after every state replacement, unbinding it before; it refreshes a
// page as it is about to show it and tells it when it is about to hide it; it recolours every page when
// the pack's colours change; and it asks the page that holds a right-clicked control which modulation
// destination that control stands for. What a page has nothing to do for keeps the default, which does
// nothing and names no destination.
//
// A page that works on something narrower than the state (an engine, the edited layer) takes it from the
// state in its bind. Message thread only.
class QVPage : public juce::Component
{
public:
    // After the page is built and after every state replacement. A page that follows the edited layer
    // is bound again, without an unbind, when that layer changes.
    virtual void bind (QVState& state) { juce::ignoreUnused (state); }
    // Before the bound state goes, and before the page does.
    virtual void unbind() {}

    // The page is about to show (it is still hidden): it reads the model again.
    virtual void refresh() {}
    // The page is about to hide (it still shows).
    virtual void hidden() {}

    // The pack's colours changed.
    virtual void updateColours() {}

    // The destination that c, the page or a component inside it, stands for; none when it stands for
    // none.
    virtual std::optional<QVModulationDestDescriptor>
    getModulationDestination (const juce::Component* c) const
    {
        juce::ignoreUnused (c);
        return {};
    }

    // While the page shows, after a button closed the last open pop-up message.
    virtual void afterLastPopupClosed() {}

    // Whether c is the area or lies inside it; a null c lies nowhere.
    static bool isWithin (const juce::Component* c, const juce::Component& area) noexcept
    {
        return c != nullptr && (c == &area || area.isParentOf (c));
    }
};
