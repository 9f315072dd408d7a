#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/QVValueDescription.h"
#include "effects/QVEffectParameterIds.h"
#include "effects/QVEffectType.h"
#include "kiln/TimerWhileShowing.h"
#include "modulation/QVModulationDestDescriptor.h"

class QVEffectsStack;
class QVEffectStateBase;
class QVParameter;
class QVMeter;
class QVModulationManager;
class QVTextButton;
class QVDrawableButton;
struct QVHorizontalSliderLAF;
struct QVHorizontalWithCentredThumbSliderLAF;

// The parameter area under the four effect slots of one effects stack (a layer's or the master's).
// It holds the controls of all eleven effect types, built once, and shows only those of the type in
// the stack's selected slot.
//
// Each control is one row of controlTable below: the effect's description of the value it adjusts
// (its name, and a slider's ends, step, skew, unit and double-click value), its title, its kind and its
// place on the page. The panel builds, lays out, edits and reads its controls from the rows, and the
// editor's right-click menu and the panel's modulation display take the parameter ids from them, so a
// link the menu makes is the link the panel draws.
//
// Use: construct; bind (manager, stack, layer) after each state is in place and unbind () before it
// goes; after a change of the selected slot or of its effect call showEffectType (type of the selected
// slot), updateFromEffect and setBypassedLook. Message thread only.
//
// Edits go straight into the selected slot's effect State, only while bound and only from a control of
// that State's type; sliders push one undo step per gesture, the preset, SYNC, COMPENSATE GAIN and noise
// type buttons one per click, the filter type none. While bound, a 30 Hz timer shows where modulation
// moves each shown slider.
class QVEffectParameters : public juce::Component
{
public:
    // What a control is: its widget, its look and its place on the page.
    enum class ControlKind : std::uint8_t
    {
        bar,         // a bar slider
        centred,     // a slider with a centred thumb, reaching 1 % of the width past each side of the column
        gain,        // an EQ band's gain bar
        dryWet,      // the DRY/WET slider at the foot of the page
        toggle,      // a text button that switches the value
        preset,      // one of the reverb's preset buttons; the title is its letter
        filterModes, // the filter's LP, BP, HP pill
        noiseTypes,  // the arrows around the noise recording's number
    };

    // One control of the panel and the effect value it stands for.
    struct ControlEntry
    {
        QVEffectType type;
        const QVValueDescription* value;
        const char* title;
        ControlKind kind;

        // The row of the page's column, from 1; 0 for DRY/WET and the reverb's, which have places of
        // their own.
        int row = 0;
    };

    // Every control, in the order the editor's menu tests them: reverb, delay, filter, distortion,
    // chorus, phaser, lo-fi, compressor, limiter, EQ, noise. The reverb's four preset buttons (A, B, C,
    // Z) are its first four rows. A new control of an effect is its value's description in the effect
    // and one row here.
    static const std::span<const ControlEntry> controlTable;

    // A row of controlTable with this panel's control and the parameter's name and 64-bit id (the
    // effects' own id of that name).
    struct ParameterControl
    {
        QVEffectType type;
        std::string_view parameterName;
        juce::uint64 parameterId;
        juce::Component* control;
        const ControlEntry* entry;
    };

    class QVFilterTypeSelector;
    class QVNoiseTypeSelector;
    class QVRevurazoInfo;

    QVEffectParameters();
    ~QVEffectParameters() override;

    // controlTable with this panel's controls, row for row.
    const std::vector<ParameterControl>& getParameterControls() const noexcept { return parameterControls; }

    // The first row, in table order, whose control is c or holds c; null when c stands for no
    // parameter. Rows of every type are tested, shown or not.
    const ParameterControl* findParameterControl (const juce::Component* c) const noexcept;

    // The destination c stands for: the parameter of its row in the effect of the stack's selected slot,
    // the layer's or the master's; none when c stands for no parameter and while unbound.
    std::optional<QVModulationDestDescriptor> getModulationDestination (const juce::Component* c) const;

    // The control of a row (the occurrence-th of rows with the same type and name), or null.
    juce::Component* getControl (QVEffectType type, std::string_view parameterName,
                                 int occurrence = 0) const noexcept;
    juce::Component* getControl (QVEffectType type, const QVValueDescription& value,
                                 int occurrence = 0) const noexcept
    {
        return getControl (type, value.name, occurrence);
    }

    // layer 0..3 for a layer's stack, -1 for the master stack.
    void bind (QVModulationManager& manager, QVEffectsStack& stack, int layer);
    void unbind();

    QVModulationManager* getModulationManager() const noexcept { return modulationManager; }
    QVEffectsStack* getStack() const noexcept { return stack; }
    int getLayer() const noexcept { return layer; }
    bool isMaster() const noexcept { return layer < 0; }

    // The stack's selected slot and the type id of its effect; -1 and 0 while unbound.
    int getSelectedSlot() const noexcept;
    juce::uint8 getSelectedType() const noexcept;

    // Makes exactly the controls of that type visible (none for the empty type or an unknown number).
    void showEffectType (juce::uint8 type);
    juce::uint8 getShownType() const noexcept { return shownType; }

    // Reads the selected slot's State into the controls, without notification.
    void updateFromEffect();

    // Alpha 0.3 on the shown type's controls while the slot is off; they stay editable.
    void setBypassedLook (bool bypassed);

    // The layer's pack colour on the controls, white on the master.
    void updateColours();

    // The selected State's parameter of that name when the State is of that type; null otherwise.
    QVParameter* findParameter (QVEffectType type, std::string_view parameterName) const noexcept;

    // The modulation display of the shown type's sliders; the timer calls it 30 times a second.
    void showModulation();

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    std::unique_ptr<juce::Component> createControl (const ControlEntry& entry);
    void keep (QVEffectType type, std::unique_ptr<juce::Component> control);

    void buildControls();

    // The write and read paths, the per-type layout and the timer (kept with the editing code).
    void installEditing();
    void write (const ParameterControl& row);
    void read (const ParameterControl& row);
    void layOut();

    QVModulationManager* modulationManager = nullptr;
    QVEffectsStack* stack = nullptr;
    int layer = 0;
    juce::uint8 shownType = 0;

    // Declared before the controls: they go after them.
    std::unique_ptr<QVHorizontalSliderLAF> barLook;
    std::unique_ptr<QVHorizontalSliderLAF> eqGainLook;
    std::unique_ptr<QVHorizontalWithCentredThumbSliderLAF> thumbLook;
    std::unique_ptr<QVHorizontalWithCentredThumbSliderLAF> dryWetLook;

    // Each type's controls in building order, and controlTable's rows with them.
    std::array<std::vector<std::unique_ptr<juce::Component>>, numEffectTypes> controls;
    std::vector<ParameterControl> parameterControls;

    QVTextButton* syncButton = nullptr;

    // While bound: the modulation display's 30 Hz ticks, only while the panel shows.
    std::unique_ptr<kiln::TimerWhileShowing> modulationTimer;

public:
    bool isModulationTimerRunning() const noexcept
    {
        return modulationTimer != nullptr && modulationTimer->isRunning();
    }
    bool hasModulationTimer() const noexcept { return modulationTimer != nullptr; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVEffectParameters)
};

// The three filter modes LP, BP, HP as a pill of buttons; the highlight slides to the chosen one in
// 15 steps of a 100 Hz timer that the owner starts.
class QVEffectParameters::QVFilterTypeSelector : public juce::Component, public juce::Timer
{
public:
    static constexpr int animationSteps = 15;

    QVFilterTypeSelector();
    ~QVFilterTypeSelector() override;

    QVTextButton& getButton (int index) const noexcept { return *buttons[(size_t)index]; }

    // The first button that is on, else 0.
    int getSelectedIndex() const noexcept;
    float getHighlightX() const noexcept { return currentX; }

    juce::Colour highlightColour{ 0xFFFFFFFF };
    bool master = false;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

private:
    std::array<std::unique_ptr<QVTextButton>, 3> buttons;
    float currentX = 0.0f;
    float targetX = 0.0f;
    int stepsLeft = 0;
    float increment = 0.0f;
};

// The noise type: arrows around "NOISE n".
class QVEffectParameters::QVNoiseTypeSelector : public juce::Component
{
public:
    QVNoiseTypeSelector();
    ~QVNoiseTypeSelector() override;

    // A stored 15 plays the last recording, so it reads "NOISE 15" like 14.
    void setNoiseType (int index);
    int getNoiseType() const noexcept { return index; }
    juce::String getLabelText() const { return label.getText(); }

    // Called with the new index 0..14 after an arrow click; the label follows only setNoiseType.
    std::function<void (int)> onTypeChanged;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void step (int delta);

    std::unique_ptr<QVDrawableButton> left;
    std::unique_ptr<QVDrawableButton> right;
    juce::Label label;
    int index = 0;
};

// The reverb engine's credit under the preset buttons.
class QVEffectParameters::QVRevurazoInfo : public juce::Component
{
public:
    QVRevurazoInfo();
    void paint (juce::Graphics& g) override;
};
