#include "FakeKeyboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace tessellon::test
{
namespace
{
::Display* asDisplay (void* d)
{
    return static_cast<::Display*> (d);
}
} // namespace

FakeKeyboard::FakeKeyboard()
{
    auto* d = XOpenDisplay (nullptr);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (d != nullptr && !XTestQueryExtension (d, &eventBase, &errorBase, &major, &minor))
    {
        XCloseDisplay (d);
        d = nullptr;
    }

    // A chord held while a slow machine reads it must not repeat: the server's repeats would be
    // taken for releases and presses of their own.
    if (d != nullptr)
    {
        XAutoRepeatOff (d);
        XFlush (d);
    }

    display = d;
}

FakeKeyboard::~FakeKeyboard()
{
    if (display != nullptr)
        XCloseDisplay (asDisplay (display));
}

void FakeKeyboard::press (const std::vector<const char*>& keys, bool down)
{
    for (const auto* key : keys)
    {
        const auto code = XKeysymToKeycode (asDisplay (display), XStringToKeysym (key));
        XTestFakeKeyEvent (asDisplay (display), code, down ? True : False, CurrentTime);
    }

    XFlush (asDisplay (display));
}
void FakeKeyboard::nudge()
{
    XTestFakeRelativeMotionEvent (asDisplay (display), 1, 0, CurrentTime);
    XTestFakeRelativeMotionEvent (asDisplay (display), -1, 0, CurrentTime);
    XFlush (asDisplay (display));
}
} // namespace tessellon::test
