#pragma once

#include <array>
#include <memory>
#include <optional>
#include <set>

#include <juce_core/juce_core.h>

#include "kiln/ListenerList.h"
#include "performance/QVArpEnginesPanels.h"
#include "performance/QVArpSequencerType.h"

namespace juce
{
class Component;
}

class QVArpEngine;

// The library of arpeggiator patterns (20 built in, the user's ".tlpat" files in the Patterns folder)
// and the view state of the arp page: which layer's arpeggiator it shows, which step row, and whether
// the save panel and the pattern list are open. Message thread only.
class QVArpsManager
{
public:
    // What the manager needs of the instance that owns it.
    class Owner
    {
    public:
        virtual ~Owner() = default;

        // The arp engine of layer 0..3 of the state that plays now.
        virtual QVArpEngine& getArpEngineOfCurrentState (int layerIndex) = 0;

        // Shows a pop-up message of the given type with its extra text.
        virtual void addPopupMessage (int popupType, const juce::String& text) = 0;
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void copiedPatternChanged (bool /*available*/) {}
        virtual void showSaveArpPanelChanged (bool /*show*/) {}
        virtual void currentArpEnginePanelChanged (QVArpEnginesPanels /*panel*/) {}
        virtual void currentSequencerTypeChanged (QVArpSequencerType /*type*/) {}
        virtual void showPatternsPopupChanged (bool /*show*/, juce::Component* /*anchor*/) {}
        virtual void loadedPatternChanged() {}
        virtual void patternsChanged() {}
    };

    struct PatternInfo
    {
        juce::String name;         // shown in the list; every operation names a pattern by it
        juce::String resourceName; // the embedded resource of a factory pattern, else the name again
        bool isFactory = false;

        // Factory patterns first, then natural order ignoring case ("Run 2" before "Run 10").
        bool operator<(const PatternInfo& other) const;
    };

    static constexpr int loadPatternFailedPopup = 16;
    static constexpr int numFactoryPatterns = 20;
    static constexpr const char* patternTag = "Corvantis.Tessellon_Pattern";
    static constexpr const char* patternExtension = ".tlpat";

    QVArpsManager (Owner& owner, const juce::File& patternsFolder);
    ~QVArpsManager();

    // application data / "Corvantis" / "Tessellon" / "Patterns".
    static juce::File getDefaultPatternsFolder();

    // The built-in pattern names, in list order.
    static const std::array<const char*, numFactoryPatterns>& getFactoryPatternNames();

    void refreshPatterns();
    QVArpEngine& getCurrentArpEngine();

    bool loadPattern (const juce::String& name);
    bool savePattern (const juce::String& name);
    void removePattern (const juce::String& name);
    void selectAdjacentPattern (int direction);
    void copyCurrentArpPattern();
    void pasteCurrentArpPattern();

    void setCurrentArpEnginePanel (QVArpEnginesPanels panel);
    void setCurrentSequencerType (QVArpSequencerType type);
    void setShowPatternsPopup (bool show, juce::Component* anchor);
    void setShowSaveArpPanel (bool show);

    const std::set<PatternInfo>& getPatterns() const noexcept { return patterns; }
    const juce::String& getLoadedPattern (int layerIndex) const;
    QVArpEnginesPanels getCurrentArpEnginePanel() const noexcept { return currentArpEnginePanel; }
    QVArpSequencerType getCurrentSequencerType() const noexcept { return currentSequencerType; }
    const juce::XmlElement* getCopiedPattern() const noexcept { return copiedPattern.get(); }
    bool isShowingSaveArpPanel() const noexcept { return showSaveArpPanel; }
    bool isShowingPatternsPopup() const noexcept { return showPatternsPopup; }
    const juce::File& getPatternsFolder() const noexcept { return patternsFolder; }

    kiln::ListenerList<Listener> listeners;

private:
    const PatternInfo* findPattern (const juce::String& name) const;
    void erasePatterns (const juce::String& name);
    bool isFactoryName (const juce::String& name) const;
    std::unique_ptr<juce::XmlElement> readPattern (const PatternInfo& info) const;

    // The user file of a pattern name, or nothing for a name that would leave the Patterns folder.
    std::optional<juce::File> getUserPatternFile (const juce::String& name) const;

    juce::String& shownLoadedPattern() noexcept { return loadedPatterns[(size_t)currentArpEnginePanel]; }

    const juce::File patternsFolder;
    Owner& owner;
    std::set<PatternInfo> patterns;
    std::array<juce::String, 4> loadedPatterns;
    QVArpEnginesPanels currentArpEnginePanel = QVArpEnginesPanels::layer1;
    QVArpSequencerType currentSequencerType = QVArpSequencerType::volume;
    std::unique_ptr<juce::XmlElement> copiedPattern;
    bool showSaveArpPanel = false;
    bool showPatternsPopup = false;

    JUCE_DECLARE_NON_COPYABLE (QVArpsManager)
};
