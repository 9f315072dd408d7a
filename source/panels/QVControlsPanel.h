#pragma once

#include <array>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVPage.h"
#include "panels/QVLayerControlsComponent.h"

class QVManager;
class QVState;

// The CONTROLS page: the four layers' performance settings side by side, column i for layer i.
class QVControlsPanel : public QVPage
{
public:
    static constexpr int numColumns = 4;

    explicit QVControlsPanel (QVManager& manager);

    void bind (QVState& state) override;
    void unbind() override;
    void updateColours() override;

    // A column's transpose, octave, fine tune and envelope sliders stand for those of the column's layer.
    std::optional<QVModulationDestDescriptor>
    getModulationDestination (const juce::Component* c) const override;

    QVLayerControlsComponent& getColumn (int layer) noexcept { return *columns[(size_t)layer]; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    QVManager& manager;
    std::array<std::unique_ptr<QVLayerControlsComponent>, numColumns> columns;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVControlsPanel)
};
