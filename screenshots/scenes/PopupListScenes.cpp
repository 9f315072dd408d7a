// The editor's two pop-up lists at the editor's default size: the groups above a layer header, the
// arpeggiator patterns below the pattern bar.

#include "InstrumentFrame.h"
#include "GroupFiles.h"
#include "Scene.h"
#include "controls/QVLayerController.h"
#include "core/QVState.h"
#include "editor/QVArpPatternPopupMenu.h"
#include "editor/QVGroupPopupMenu.h"
#include "groups/QVGroupManager.h"
#include "performance/QVArpsManager.h"

namespace
{
using screenshots::InstrumentFrame;
using screenshots::Stage;

// Forty names in alphabetical order. "Tape Choir", the 34th, is loaded by name below and has to
// stay in the list; being near the end, it shows the list scrolled.
const char* const groupNames[] = {
    "Airy Choir",    "Analog Brass", "Ballad Piano", "Bell Tower",   "Bowed Glass",   "Brushed Kit",
    "Cello Section", "Clav Funk",    "Dark Pad",     "Dream Keys",   "Dusty Rhodes",  "Electric Harp",
    "Felt Piano",    "Flute Breath", "Glass Mallet", "Gospel Organ", "Granular Wind", "Harp Gliss",
    "Hollow Bass",   "Kalimba",      "Lo-Fi Keys",   "Marimba Soft", "Muted Guitar",  "Nylon Guitar",
    "Orchestra Hit", "Pizzicato",    "Pluck Synth",  "Reed Organ",   "Saw Lead",      "Soft Strings",
    "Steel Drum",    "String Pad",   "Sub Bass",     "Tape Choir",   "Toy Piano",     "Tube Bass",
    "Vibraphone",    "Vintage Keys", "Warm Keys",    "Wurli",
};

const screenshots::Registration groupPopup{
    "group_popup", 1024, 768,
    [] (int w, int h)
    {
        auto stage = std::make_unique<Stage> (w, h);
        auto& processor = stage->keep<QVProcessor>();
        auto& manager = processor.getManager();
        auto& groups = manager.getGroupManager();

        // The group files are written first, since the next step loads one of them by name.
        screenshots::writeEmptyGroups (groups, groupNames);

        // The name carries a leading G before "Tape Choir" from the list. Layer index 1 is used
        // here, for the header and for the popup alike, and the four places must agree.
        groups.loadGroupWithName ("GTape Choir", 1, false);

        // The layers panel of a 1024 x 768 editor, and the header of the second strip.
        stage->caption ({ 20, 20, 600, 18 },
                        "OPENED FROM LAYER 2'S HEADER, ITS GROUP MARKED AND SCROLLED INTO VIEW");
        // The frame covers the whole stage from its origin, so the bounds given to its children
        // are editor coordinates.
        auto& frame = stage->add<InstrumentFrame> (juce::Rectangle<int> (0, 0, w, h), processor, w, h);
        frame.layersBackdrop ({ 5, 492, 1014, 271 });
        auto& header = frame.add<QVLayerController> ({ 271, 577, 227, 25 }, manager);
        header.bind (manager.getCurrentState().getLayer (1));

        // The popup spans the whole frame, not just the list, and is added after the header it
        // opens from.
        auto& popup = frame.add<QVGroupPopupMenu> ({ 0, 0, w, h }, manager);
        // The manager is told first that the popup is showing, then the popup prepares itself with
        // the same header and layer.
        groups.setShowGroupPopup (true, &header, 1);
        popup.prepareToShow (&header, 1);
        return stage;
    }
};

const screenshots::Registration patternPopup{
    "arp_pattern_popup", 1024, 768,
    [] (int w, int h)
    {
        auto stage = std::make_unique<Stage> (w, h);
        auto& processor = stage->keep<QVProcessor>();
        auto& manager = processor.getManager();
        auto& arps = manager.getArpsManager();

        // Loading comes after both saves, so "My Groove" is the current pattern rather than the
        // one saved last.
        arps.savePattern ("My Groove");
        arps.savePattern ("Night Run");
        arps.loadPattern ("My Groove");

        stage->caption (
            { 20, 20, 600, 18 },
            "BELOW THE PATTERN BAR, A USER PATTERN LOADED: THE USER'S PATTERNS CARRY DELETE BUTTONS");
        // These bounds repeat those of the anchor below. The anchor is a bare component that draws
        // nothing, so the bar is painted here; move one and the other must follow.
        stage->backdrop ({ 300, 100, 400, 40 }, juce::Colour (28, 28, 35));
        stage->caption ({ 312, 100, 380, 40 }, "PATTERN BAR");

        auto& frame = stage->add<InstrumentFrame> (juce::Rectangle<int> (0, 0, w, h), processor, w, h);
        auto& anchor = frame.add<juce::Component> ({ 300, 100, 400, 40 });
        auto& popup = frame.add<QVArpPatternPopupMenu> ({ 0, 0, w, h }, manager);
        // The popup starts hidden and is opened through the manager, not directly, so it has to
        // exist before setShowPatternsPopup is called.
        popup.setVisible (false);
        arps.setShowPatternsPopup (true, &anchor);
        return stage;
    }
};
} // namespace
