/*
 * Paints a button's body from its style members and the button's live state: size, toggle, enabled
 * and down. getBodyArea() and makeBody() supply the geometry for both the painting and
 * getBodyShape(), so the shape handed out matches the body that is filled. Mouse events take a
 * separate path through handleMouse(), which runs the framework's handler before the owner's
 * callback.
 */
#include "controls/QVButton.h"

#include "kiln/Percent.h"

using kiln::percentOf;

juce::Path QVButton::makeBody (juce::Rectangle<float> area, float corner) const
{
    juce::Path path;
    path.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), corner, corner,
                              roundTopLeft, roundTopRight, roundBottomLeft, roundBottomRight);
    return path;
}

juce::Rectangle<float> QVButton::getBodyArea (const juce::Component& button) const
{
    const auto h = (float)button.getHeight();
    // Both insets come from the height: at 12% a button 40 high loses 4.8 pixels on each side,
    // however wide it is.
    const auto dx = percentOf (h, insetX);
    const auto dy = percentOf (h, insetY);
    auto body = button.getLocalBounds().toFloat().reduced (dx, dy); // sizes stay at 0 or above

    if (square)
    {
        const auto side = juce::jmin (body.getWidth(), body.getHeight());
        body = body.withSizeKeepingCentre (side, side);
    }

    return body;
}

juce::Path QVButton::getBodyShape (const juce::Component& button) const
{
    return makeBody (getBodyArea (button), percentOf ((float)button.getHeight(), cornerSize));
}

void QVButton::paintBackground (juce::Button& button, juce::Graphics& g, bool down) const
{
    if (backgroundColour.isOpaque())
        g.fillAll (backgroundColour);

    if (!drawBody)
        return;

    const auto h = (float)button.getHeight();
    auto body = getBodyArea (button);

    const auto on = button.getToggleState();
    // With ignoreDownState set, a held button keeps its on or off colours.
    const auto pressed = down && !ignoreDownState;
    const auto plain = !pressed;
    auto corner = percentOf (h, cornerSize);

    // Two layers: the full body in its resting colour, then a smaller one in the state's colour.
    // body and corner are replaced on the way, so the outline below follows the inner body.
    if (downInset > 0.0f && (pressed || on))
    {
        g.setColour (bodyColour);
        g.fillPath (makeBody (body, corner));

        const auto inset = percentOf (h, downInset);
        body = body.reduced (inset);
        corner = percentOf (h, downCornerSize);
        g.setColour (pressed ? bodyDownColour : bodyOnColour);
        g.fillPath (makeBody (body, corner));
    }
    else
    {
        auto colour = plain ? (on ? bodyOnColour : bodyColour) : bodyDownColour;
        // A disabled colour that isn't opaque, as by default, means that the normal colours stay.
        if (!button.isEnabled() && bodyDisabledColour.isOpaque())
            colour = bodyDisabledColour;

        g.setColour (colour);
        g.fillPath (makeBody (body, corner));
    }

    if (drawOutline)
    {
        const auto thickness = percentOf (h, outlineThickness);
        g.setColour (plain ? (on ? outlineOnColour : outlineColour) : outlineDownColour);
        // A stroke is centred on its path, so moving the path in by half the thickness keeps the
        // line inside the body: at height 40 it is 1 pixel thick and moves in by 0.5.
        const auto line = body.reduced (thickness / 2.0f);
        g.strokePath (makeBody (line, corner), juce::PathStrokeType (thickness));
    }
}

void QVButton::handleMouse (juce::Component& button, const juce::MouseEvent& e,
                            const std::function<void()>& frameworkHandler,
                            const std::function<void (const juce::MouseEvent&)>& callback)
{
    // The pointer turns null if the handler deletes the button. callback is a reference that may
    // live inside that button, so it must not be touched before the check.
    const juce::Component::SafePointer<juce::Component> watch (&button);
    frameworkHandler();

    if (watch == nullptr)
        return;

    if (callback)
        callback (e);
}
