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
    display = d;
}

FakeKeyboard::~FakeKeyboard()
{
    if (display != nullptr)
        XCloseDisplay (asDisplay (display));
}

void FakeKeyboard::press (const char* key, bool down)
{
    const auto code = XKeysymToKeycode (asDisplay (display), XStringToKeysym (key));
    XTestFakeKeyEvent (asDisplay (display), code, down ? True : False, CurrentTime);
    XFlush (asDisplay (display));
}

void FakeKeyboard::type (const char* key, const std::vector<const char*>& modifiers)
{
    for (const auto* modifier : modifiers)
        press (modifier, true);

    press (key, true);
    press (key, false);

    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        press (*it, false);
}
} // namespace tessellon::test
