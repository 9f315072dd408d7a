#pragma once

#include <array>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/QVPage.h"
#include "panels/QVChordConfigurationComponent.h"

class QVState;

// The CHORDS page: the chord generators of the four layers side by side, column i for layer i.
class QVChordsPanel : public QVPage
{
public:
    static constexpr int numColumns = 4;

    QVChordsPanel();
    ~QVChordsPanel() override;

    void bind (QVState& state) override;
    void unbind() override;
    void updateColours() override;

    QVChordConfigurationComponent& getColumn (int layer) noexcept { return *columns[(size_t)layer]; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    QVState* state = nullptr;
    std::array<std::unique_ptr<QVChordConfigurationComponent>, numColumns> columns;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVChordsPanel)
};
