#pragma once

#include <array>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "panels/QVLayerControlsComponent.h"

class QVManager;
class QVState;

// The CONTROLS page: the four layers' performance settings side by side, column i for layer i.
class QVControlsPanel : public juce::Component
{
public:
    static constexpr int numColumns = 4;

    explicit QVControlsPanel (QVManager& manager);

    void bind (QVState& state);
    void unbind();
    void updateColours();

    QVLayerControlsComponent& getColumn (int layer) noexcept { return *columns[(size_t)layer]; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    QVManager& manager;
    std::array<std::unique_ptr<QVLayerControlsComponent>, numColumns> columns;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVControlsPanel)
};
