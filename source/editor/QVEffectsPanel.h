#pragma once

#include <array>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVPage.h"
#include "panels/QVLayerEffectsComponent.h"

class QVManager;
class QVState;

// The EFFECTS page: the four layers' effect columns side by side, column i for layer i.
class QVEffectsPanel : public QVPage
{
public:
    static constexpr int numColumns = 4;

    explicit QVEffectsPanel (QVManager& manager);
    ~QVEffectsPanel() override;

    void bind (QVState& state) override;
    void unbind() override;
    void updateColours() override;

    // Each time the page is shown: every column reads its layer's effects again.
    void refresh() override;

    // A control of a column's effect parameters stands for that parameter of the column's layer.
    std::optional<QVModulationDestDescriptor>
    getModulationDestination (const juce::Component* c) const override;

    QVLayerEffectsComponent& getColumn (int layer) noexcept { return *columns[(size_t)layer]; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    QVManager& manager;
    std::array<std::unique_ptr<QVLayerEffectsComponent>, numColumns> columns;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVEffectsPanel)
};
