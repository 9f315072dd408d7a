// The performance pages in a whole editor: CHORDS with each column set apart, ARP with each step row
// open, with the save panel and with its layer switched off, and VECTOR with four, three and two layers,
// active and not.

#include "EditorScene.h"
#include "Scene.h"
#include "panels/QVArpPanel.h"
#include "panels/QVChordsPanel.h"
#include "panels/QVXYPadPanel.h"
#include "performance/QVArpsManager.h"

namespace
{
using screenshots::EditorScene;
using screenshots::settle;

// Fills the chord engines of the first four layers from a table, then opens the CHORDS panel and
// lets the editor settle, so the page is shown with the values already set.
std::unique_ptr<juce::Component> chordsPage (int w, int h)
{
    auto scene = std::make_unique<EditorScene> (w, h, false);
    auto& state = scene->state();

    // One row for each layer's chord engine. The rows are filled by position, so the order of the
    // fields must stay in step with the table below.
    struct Column
    {
        bool on;
        // These numbers go to the engine's setters unchanged.
        int key, scale, chordType, octave, inversion, velocity, strum, strumMode;
        bool bend;
        int bendAmount;
    };
    // The third row is switched off yet has values of its own, so a disabled column is seen with
    // settings in it. It also keeps a bend amount of 70 while its bend is off.
    const Column columns[] = { { true, 0, 2, 4, 2, 2, 0, 0, 0, false, 0 },
                               { true, 7, 0, 10, 3, 1, 37, 60, 1, true, 25 },
                               { false, 4, 9, 20, 1, 4, 80, 15, 2, false, 70 },
                               { true, 11, 41, 51, 4, 0, 100, 100, 0, true, 100 } };

    // Row i goes to layer i, so the limit of 4 has to match the number of rows.
    for (int i = 0; i < 4; ++i)
    {
        const auto& c = columns[i];
        auto& e = state.getLayer (i).getChordEngine();
        e.setEnabled (c.on);
        e.setKey (c.key);
        e.setScale (c.scale);
        e.setChordType (c.chordType);
        e.setOctaveOffset (c.octave);
        e.setInversion (c.inversion);
        e.setVelocityOffset (c.velocity);
        e.setStrumOffset (c.strum);
        e.setStrumOffsetMode (c.strumMode);
        e.setBendEnabled (c.bend);
        e.setBendAmount (c.bendAmount);
    }

    // The panel is switched only after all four engines are set, and settling comes last so that
    // it covers both changes.
    scene->manager().getEditorState().setPanel (QVEditorPanelChords);
    settle (*scene);
    return scene;
}

// The ARP page of layer 2 with a shaped sequence, the given row open.
std::unique_ptr<EditorScene> arpPage (int w, int h, QVArpSequencerType row)
{
    // Returns the scene as an EditorScene rather than a plain component, because the save-panel
    // and layer-off scenes go on to change it.
    auto scene = std::make_unique<EditorScene> (w, h, false);
    auto& arps = scene->manager().getArpsManager();
    // This choice and getLayer (1) below must name the same layer: the panel value counts from
    // one, the index from zero.
    arps.setCurrentArpEnginePanel (QVArpEnginesPanels::layer2);
    arps.setCurrentSequencerType (row);

    auto& state = scene->state();
    // Layer 1's arpeggiator is switched on too, although the page shows layer 2.
    state.getLayer (0).getArpEngine().setActive (true, false);
    auto& e = state.getLayer (1).getArpEngine();
    e.setActive (true, false);
    e.setSequencerActive (true, false);
    // The sequence is 12 steps long while the loop below fills 32, so the values from index 12 on
    // lie beyond its end.
    e.setSequencerLength (12, false);
    e.setArpeggiatorMode (QVArpeggiatorMode (2), false);
    e.setArpeggiatorNoteLength (13, false);
    e.setSwing (30, false);
    for (int i = 0; i < 32; ++i)
    {
        // Multiplying by 5 modulo 8 visits all eight values before repeating: 0, 5, 2, 7, 4, 1, 6,
        // 3. Volumes run from 0.3 to 1.0; step 1 gets 0.3 + 0.7 * 5 / 7 = 0.8.
        e.setVolumeForStep (i, 0.3f + 0.7f * (float)((i * 5) % 8) / 7.0f);
        // Cycles through -1, 0 and 1.
        e.setOctIndexForStep (i, (i % 3) - 1);
        // Gives multiples of ten from -50 to 50: the first three steps get -50, 20 and -20.
        e.setPanForStep (i, (float)(((i * 7) % 11) - 5) * 10.0f);
        // 3 * i modulo 6 takes just two values, so the steps alternate between 0 and 3.
        e.setDensityForStep (i, (i * 3) % 6);
    }

    // The panel is opened once the engine holds its sequence, and the page's animation is then
    // stepped by hand before the scene settles.
    scene->manager().getEditorState().setPanel (QVEditorPanelArpeggiator);
    auto& page = scene->editor->getArpPanel();
    for (int tick = 0; tick < 4; ++tick)
        page.animationStep();
    settle (*scene);
    return scene;
}

// The four scenes differ only in the step row they open.
const screenshots::Registration arpRows[] = {
    { "arp_page_volume_row", 1024, 768,
      [] (int w, int h) { return arpPage (w, h, QVArpSequencerType::volume); } },
    { "arp_page_octave_row", 1024, 768,
      [] (int w, int h) { return arpPage (w, h, QVArpSequencerType::octave); } },
    { "arp_page_pan_row", 1024, 768, [] (int w, int h) { return arpPage (w, h, QVArpSequencerType::pan); } },
    { "arp_page_density_row", 1024, 768,
      [] (int w, int h) { return arpPage (w, h, QVArpSequencerType::density); } },
};

// The save panel is opened on a page that has already settled, and its name field is filled after
// that.
const screenshots::Registration arpSavePanel{ "arp_page_save_panel", 1024, 768,
                                              [] (int w, int h)
                                              {
                                                  auto scene = arpPage (w, h, QVArpSequencerType::volume);
                                                  auto& arps = scene->manager().getArpsManager();
                                                  arps.setShowSaveArpPanel (true);
                                                  scene->editor->getArpPanel().getSavePanel().setName (
                                                      "Rising Steps");
                                                  return scene;
                                              } };

// Index 1 is layer 2, the one the ARP page shows. The notification follows the change, so whoever
// it reaches finds the layer already off.
const screenshots::Registration arpLayerOff{ "arp_page_layer_off", 1024, 768,
                                             [] (int w, int h)
                                             {
                                                 auto scene = arpPage (w, h, QVArpSequencerType::volume);
                                                 auto& layer = scene->state().getLayer (1);
                                                 layer.getEnabled().setOn (false);
                                                 layer.notifyParametersChanged();
                                                 return scene;
                                             } };

// Builds the VECTOR page for 4, 3 or 2 blending layers, with the pad on or off.
std::unique_ptr<juce::Component> vectorPage (int w, int h, int layers, bool active)
{
    auto scene = std::make_unique<EditorScene> (w, h, false);
    // The count is read again before each removal. From four layers, a request for 3 switches off
    // index 1 and stops; a request for 2 also switches off index 3, leaving layers 1 and 3.
    auto& xy = scene->state().getXYPad();

    // Layer 2 goes first, so three layers are 1, 3 and 4.
    for (const auto layer : { 1, 3 })
        if (xy.getNumBlendingLayers() > layers)
            xy.setLayerEnabled (layer, false);

    xy.setActive (active);
    // More than two layers get shape value 4, two layers get 1. The position follows the same
    // split: with two layers the first coordinate stays at 0.
    xy.setMovementShapeSelected (QVMovementShapes (layers > 2 ? 4 : 1));
    xy.setMovementShapeAmplitud (0.7f);
    xy.setMovementFrequency (2.5f);
    if (layers > 2)
        xy.setPosition (-0.6f, 0.35f);
    else
        xy.setPosition (0.0f, 0.4f);
    // Movement starts only on an active pad, after its shape, amplitude, frequency and starting
    // position are set.
    if (active)
        xy.setMovementActive (true);

    scene->manager().getEditorState().setPanel (QVEditorPanelVector);
    settle (*scene);
    return scene;
}

// Every layer count appears once active and once off.
const screenshots::Registration vectorPages[] = {
    { "vector_page_4_layers_active", 1024, 768, [] (int w, int h) { return vectorPage (w, h, 4, true); } },
    { "vector_page_4_layers_off", 1024, 768, [] (int w, int h) { return vectorPage (w, h, 4, false); } },
    { "vector_page_3_layers_active", 1024, 768, [] (int w, int h) { return vectorPage (w, h, 3, true); } },
    { "vector_page_3_layers_off", 1024, 768, [] (int w, int h) { return vectorPage (w, h, 3, false); } },
    { "vector_page_2_layers_active", 1024, 768, [] (int w, int h) { return vectorPage (w, h, 2, true); } },
    { "vector_page_2_layers_off", 1024, 768, [] (int w, int h) { return vectorPage (w, h, 2, false); } },
};

// The page function already has the signature a registration takes, so it is passed without a
// lambda.
const screenshots::Registration chords{ "chords_page", 1024, 768, chordsPage };
} // namespace
