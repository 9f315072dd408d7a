// The VECTOR page and its pad: where presses put the point for four, three and two layers, the held
// pad pausing the movement, the two-layer floor and the three-layer shapes, the undo steps, SYNC, and
// the pad letting go of an engine that is replaced.

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "core/QVProgramMode.h"
#include "panels/PanelFixture.h"
#include "panels/QVXYPadPanel.h"

using namespace tessellon::test;

namespace
{
// Angles on the pad are in radians, so half a turn is pi.
constexpr float pi = juce::MathConstants<float>::pi;

// The accessors look their object up on each call and keep no reference. That matters for the
// engine, because an undo replaces the state and a reference taken before it would point at the
// old one.
struct VectorPage : ::testing::Test, PanelFixture
{
    VectorPage() { editorState().setPanel (QVEditorPanelVector); }

    QVXYPadPanel& page() { return editor->getVectorPanel(); }
    QVXYPadComponent& pad() { return page().getPad(); }
    QVXYPadEngine& engine() { return state().getXYPad(); }

    // Leaves just the listed layers enabled. All four go on first and the others are then removed,
    // so the count falls towards the size of the list and is never below it on the way. For { 0, 2
    // } it drops 3, then 1, going from four layers to three to two.
    void useLayers (std::initializer_list<int> enabled)
    {
        for (int i = 0; i < 4; ++i)
            engine().setLayerEnabled (i, true);
        for (int i = 3; i >= 0; --i)
            if (std::find (enabled.begin(), enabled.end(), i) == enabled.end())
                engine().setLayerEnabled (i, false);
    }
};
} // namespace

// The table calls the conversion directly with a layer count, so it needs no engine setup. Angle 0
// points right and positive angles point down, as screen y does; distance is a fraction of the
// pad's radius.
TEST_F (VectorPage, PressesAreHeldToTheLayersArea)
{
    const auto area = pad().getArea();
    const auto c = area.getCentre();
    const auto r = pad().getRadius();

    struct Case
    {
        const char* name;
        int layers;
        juce::Point<float> press;
        std::function<void (float angle, float distance)> check;
    };

    const Case cases[] = {
        { "4: far outside the square",
          4,
          { 0.0f, 0.0f },
          [] (float, float d) { EXPECT_LE (d, 1.0f + 1.0e-3f); } },
        { "4: right of the square",
          4,
          { c.x + 3.0f * r, c.y + 5.0f },
          [] (float a, float d)
          {
              // The press is three radii out, so the distance has to be cut to 1 at most. It also
              // lies 5 pixels below the centre line, which is why the angle gets a wider tolerance
              // than in the other cases.
              EXPECT_LE (d, 1.0f + 1.0e-3f);
              EXPECT_NEAR (a, 0.0f, 0.1f);
          } },
        { "4: inside stays",
          4,
          { c.x + 0.2f * r, c.y },
          [] (float a, float d)
          {
              EXPECT_NEAR (d, 0.2f, 0.01f);
              EXPECT_NEAR (a, 0.0f, 1.0e-4f);
          } },
        { "3: below the base",
          3,
          { c.x, area.getBottom() + 40.0f },
          [] (float a, float d)
          {
              // A triangle with its corners on a circle of radius 1 has its base half a radius
              // below the centre, so a press under the base lands at 0.5.
              EXPECT_NEAR (d, 0.5f, 0.01f);
              EXPECT_NEAR (a, pi / 2.0f, 0.01f);
          } },
        { "3: above the apex",
          3,
          { c.x, c.y - 3.0f * r },
          [] (float a, float d)
          {
              // The apex itself is on the circle, so here the limit is the full radius.
              EXPECT_NEAR (d, 1.0f, 0.01f);
              EXPECT_NEAR (a, -pi / 2.0f, 0.01f);
          } },
        { "2: above right",
          2,
          { c.x + 0.1f * r, 0.0f },
          [] (float a, float d)
          {
              // With two layers the point lives on a horizontal line. The height of the press is
              // dropped and just its 0.1 of a radius to the right remains.
              EXPECT_NEAR (a, 0.0f, 1.0e-4f);
              EXPECT_NEAR (d, 0.1f, 0.01f);
          } },
        { "2: far left",
          2,
          { 0.0f, c.y + 30.0f },
          [] (float a, float d)
          {
              // Pi and -pi are the same direction, left, so the sign is ignored.
              EXPECT_NEAR (std::abs (a), pi, 1.0e-4f);
              // The line ends at one over the square root of two, not at the full radius.
              EXPECT_NEAR (d, 0.70710678f, 0.01f);
          } },
    };

    for (const auto& k : cases)
    {
        // The checks run inside lambdas shared by one loop, so a failure needs the case name to be
        // traced to its row.
        SCOPED_TRACE (k.name);
        const auto [angle, distance] = pad().polarPositionFor (k.press, k.layers);
        k.check (angle, distance);
    }

    // A real press goes through the engine's own count of layers.
    useLayers ({ 0, 2 });
    const auto steps = undoSteps();
    // The press is near the top of the pad and slightly left. Only the two-layer rule flattens it
    // to exactly left, so the angle below shows that the engine's count was used.
    pad().mouseDown (mouseEvent (pad(), { c.x - 0.2f * r, 5.0f }));
    pad().mouseUp (mouseEvent (pad(), { c.x - 0.2f * r, 5.0f }));
    // Press and release together make one step, not two.
    EXPECT_EQ (undoSteps(), steps + 1);
    EXPECT_NEAR (std::abs (engine().getAngle()), pi, 1.0e-4f);
}

TEST_F (VectorPage, AHeldPadPausesTheMovementAndADoubleClickCentresThePoint)
{
    // Both switches are on so that there is a movement for the held pad to pause.
    engine().setActive (true);
    engine().setMovementActive (true);
    const auto at = pad().getArea().getCentre().translated (20.0f, 10.0f);

    pad().mouseDown (mouseEvent (pad(), at));
    EXPECT_FALSE (engine().isPuckReleased());
    pad().mouseDrag (mouseEvent (pad(), at.translated (5.0f, 0.0f), leftButton, at));
    EXPECT_FALSE (engine().isPuckReleased());
    pad().mouseUp (mouseEvent (pad(), at.translated (5.0f, 0.0f), leftButton, at));
    EXPECT_TRUE (engine().isPuckReleased());

    // Counted after the drag, so only the double click is measured. Its handler is called alone,
    // without the presses that a real double click sends first.
    const auto steps = undoSteps();
    pad().mouseDoubleClick (mouseEvent (pad(), at, leftButton, at, 2));
    EXPECT_EQ (engine().getAngle(), 0.0f);
    EXPECT_EQ (engine().getDistance(), 0.0f);
    EXPECT_EQ (undoSteps(), steps);
}

TEST_F (VectorPage, TwoLayersStayAndTheThreeLayerShapesNeedAThird)
{
    engine().setActive (true);
    useLayers ({ 0, 1 });
    const auto steps = undoSteps();

    // Only two layers are on, so switching one off must be refused.
    click (page().getLayerToggle (0));
    EXPECT_TRUE (engine().isLayerEnabled (0));
    // The button has to show the refusal too, or it would disagree with the engine.
    EXPECT_TRUE (page().getLayerToggle (0).getToggleState());

    // Shapes 2 to 5 are the ones that need a third layer; they are disabled and drawn at half
    // strength.
    for (int shape = 2; shape <= 5; ++shape)
    {
        EXPECT_FALSE (page().getShapeButton (shape).isEnabled()) << shape;
        EXPECT_NEAR (page().getShapeButton (shape).getAlpha(), 0.5f, 0.01f) << shape;
    }

    // A third layer brings them back; a shape of three layers is reset when the third goes.
    click (page().getLayerToggle (3));
    EXPECT_TRUE (engine().isLayerEnabled (3));
    EXPECT_TRUE (page().getShapeButton (4).isEnabled());
    // Set on the engine and not by a click, so the button below is lit only if the page follows
    // the engine.
    engine().setMovementShapeSelected (QVMovementShapes (4));
    EXPECT_TRUE (page().getShapeButton (4).getToggleState());

    // Shape 4 can't stay selected with two layers, so the engine falls back to shape 0 and the
    // page lights that button instead.
    click (page().getLayerToggle (3));
    EXPECT_FALSE (engine().isLayerEnabled (3));
    EXPECT_EQ ((int)engine().getMovementShape(), 0);
    EXPECT_TRUE (page().getShapeButton (0).getToggleState());
    EXPECT_FALSE (page().getShapeButton (4).isEnabled());

    EXPECT_EQ (undoSteps(), steps) << "the layer toggles are not undo steps";
}

TEST_F (VectorPage, EachControlButTheLayerTogglesIsOneUndoStep)
{
    struct Edit
    {
        const char* name;
        std::function<void (QVXYPadPanel&)> perform;
        std::function<bool (QVXYPadEngine&)> written;
    };

    // The rows run in order on one engine and each builds on the last. VECTOR comes first because
    // the movement switch is disabled without it. The shape click also starts the movement, so the
    // next row turns it off and the one after turns it on. Item id 2 of the rate box is loop
    // length 1, as the ids start one higher.
    const Edit edits[] = {
        { "VECTOR on", [] (auto& p) { click (p.getVectorSwitch()); }, [] (auto& e) { return e.isActive(); } },
        { "shape with movement off", [] (auto& p) { click (p.getShapeButton (1)); },
          [] (auto& e) { return e.isMovementActive() && (int)e.getMovementShape() == 1; } },
        { "MOVEMENT off", [] (auto& p) { click (p.getMovementSwitch()); },
          [] (auto& e) { return !e.isMovementActive(); } },
        { "MOVEMENT on", [] (auto& p) { click (p.getMovementSwitch()); },
          [] (auto& e) { return e.isMovementActive(); } },
        { "SYNC on", [] (auto& p) { click (p.getSyncSwitch()); },
          [] (auto& e) { return e.isMovementSyncActive(); } },
        { "rate box", [] (auto& p) { p.getRateBox().setSelectedId (2, juce::sendNotificationSync); },
          [] (auto& e) { return e.getMovementLoopLength() == 1; } },
        { "SHAPE AMP drag", [] (auto& p) { drag (p.getShapeAmpSlider(), 0.1f, 0.9f); },
          [] (auto& e) { return e.getShapeAmplitud() > 0.5f; } },
    };

    for (const auto& edit : edits)
    {
        const auto steps = undoSteps();
        edit.perform (page());
        EXPECT_EQ (undoSteps(), steps + 1) << edit.name;
        // Reading the engine back shows that the undo step belongs to a change that really
        // arrived.
        EXPECT_TRUE (edit.written (engine())) << edit.name;
    }

    // SYNC on shows the synced rates in place of the hertz slider, and back.
    EXPECT_TRUE (page().getRateBox().isVisible());
    // SYNC is still on from the table, so the next click turns it off.
    EXPECT_FALSE (page().getRateSlider().isVisible());
    click (page().getSyncSwitch());
    EXPECT_FALSE (page().getRateBox().isVisible());
    EXPECT_TRUE (page().getRateSlider().isVisible());

    // With the vector off a shape only selects.
    click (page().getVectorSwitch());
    click (page().getMovementSwitch());
    EXPECT_TRUE (engine().isMovementActive()) << "movement is disabled while the vector is off";
    // The switch is disabled here, so the movement is stopped on the engine. In the table, with
    // the vector on, a shape click started it; now it must not.
    engine().setMovementActive (false);
    click (page().getShapeButton (6));
    EXPECT_FALSE (engine().isMovementActive());
    EXPECT_EQ ((int)engine().getMovementShape(), 6);
}

TEST_F (VectorPage, TheStandaloneProgramNeverOffersSync)
{
    QVProgramMode::Scoped standalone (true);
    engine().setActive (true);
    engine().setMovementActive (true);
    // The page was built before the mode was set, so it has to be asked to look again.
    page().refresh();
    EXPECT_FALSE (page().getSyncSwitch().isEnabled());

    // Turning the movement off and on must not enable SYNC again.
    engine().setMovementActive (false);
    engine().setMovementActive (true);
    EXPECT_FALSE (page().getSyncSwitch().isEnabled());
    EXPECT_NEAR (page().getSyncSwitch().getAlpha(), 0.5f, 0.01f);
}

TEST_F (VectorPage, ThePadLetsGoOfAReplacedEngine)
{
    engine().setActive (true);
    engine().setMovementActive (true);
    EXPECT_TRUE (pad().hasMovementTimer());
    EXPECT_FALSE (pad().isMovementTimerRunning()) << "the editor is not on screen";

    // Valid until the undo below replaces the engine, so it is used only before that.
    auto* old = &engine();
    // Gives the history one step, so that the undo further down has something to take back.
    pad().mouseDown (mouseEvent (pad(), pad().getArea().getCentre()));
    pad().mouseUp (mouseEvent (pad(), pad().getArea().getCentre()));

    // Between the unbind and the next bind nothing reads the engine.
    page().unbind();
    EXPECT_EQ (pad().getBoundEngine(), nullptr);
    EXPECT_FALSE (pad().hasMovementTimer());
    // A listener left behind would be called by, or outlive its place in, an engine that no longer
    // belongs to the page.
    EXPECT_FALSE (old->listeners.contains (&pad()));
    // Painting with no engine bound has to work, since a repaint can come between the two calls.
    paintToImage (page());
    page().bind (engine());

    // An undo replaces the state and its engine; the pad follows the new one and paints from it.
    history().undo();
    EXPECT_NE (&engine(), nullptr);
    EXPECT_EQ (pad().getBoundEngine(), &engine());
    EXPECT_EQ (page().getBoundEngine(), &engine());
    paintToImage (page());
    // Compared with the new engine's own flags, so it holds whichever state the undo brought back.
    EXPECT_EQ (pad().hasMovementTimer(), engine().isActive() && engine().isMovementActive());
}

TEST_F (VectorPage, TheMovingPointRepaintsWhereItWasAndWhereItIs)
{
    engine().setActive (true);
    engine().setMovementActive (true);
    engine().setPosition (0.5f, 0.3f);
    // Painting fixes the place where the point was last drawn, which the tick compares against.
    paintToImage (pad());
    const auto before = pad().getPointBounds().getSmallestIntegerContainer();

    RepaintCounter repaints (pad());
    // Moves the engine on by 20 times 480, or 9600 samples, with no paint in between.
    for (int block = 0; block < 20; ++block)
        engine().process (480);
    const auto after = pad().getPointBounds().getSmallestIntegerContainer();
    // If the point had not moved, one area holding both bounds would prove nothing.
    ASSERT_NE (before, after) << "the movement moved the point";

    pad().tickMovement();
    ASSERT_EQ (repaints.count(), 1);
    EXPECT_TRUE (repaints.areas[0].contains (before));
    EXPECT_TRUE (repaints.areas[0].contains (after));
    // Repainting the whole pad would also contain both places, so the width is limited too.
    EXPECT_LT (repaints.areas[0].getWidth(), pad().getWidth() / 2);

    // A tick with the point where it was drawn repaints nothing.
    paintToImage (pad());
    repaints.reset();
    pad().tickMovement();
    EXPECT_EQ (repaints.count(), 0);
}
