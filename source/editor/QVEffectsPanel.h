#pragma once

#include <array>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "panels/QVLayerEffectsComponent.h"

class QVManager;
class QVState;

// The EFFECTS page: the four layers' effect columns side by side, column i for layer i.
class QVEffectsPanel : public juce::Component
{
public:
    static constexpr int numColumns = 4;

    explicit QVEffectsPanel (QVManager& manager);
    ~QVEffectsPanel() override;

    void bind (QVState& state);
    void unbind();
    void updateColours();

    // Each time the page is shown: every column reads its layer's effects again.
    void prepareToShow();

    QVLayerEffectsComponent& getColumn (int layer) noexcept { return *columns[(size_t)layer]; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    QVManager& manager;
    std::array<std::unique_ptr<QVLayerEffectsComponent>, numColumns> columns;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVEffectsPanel)
};
