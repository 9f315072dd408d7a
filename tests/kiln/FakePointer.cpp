/*
 * Opens a connection of its own to the X server and sends motion and button events through XTest.
 * The constructor opens it and the destructor closes it; moveTo() and pressLeft() need it, so call
 * them only when isOpen() is true.
 */
#include "FakePointer.h"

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

void FakePointer::letErrorsOfAMissingWindowManagerPass()
{
    XSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });
}

FakePointer::FakePointer()
{
    auto* d = XOpenDisplay (nullptr);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (d != nullptr && !XTestQueryExtension (d, &eventBase, &errorBase, &major, &minor))
    {
        // A server without the extension counts as not open.
        XCloseDisplay (d);
        d = nullptr;
    }
    display = d;
}

FakePointer::~FakePointer()
{
    if (display != nullptr)
        XCloseDisplay (asDisplay (display));
}

void FakePointer::moveTo (int x, int y)
{
    XTestFakeMotionEvent (asDisplay (display), -1, x, y, CurrentTime);
    // Xlib buffers requests, so without the flush the event could wait for a later call.
    XFlush (asDisplay (display));
}

void FakePointer::pressLeft (bool down)
{
    XTestFakeButtonEvent (asDisplay (display), 1, down ? True : False, CurrentTime);
    XFlush (asDisplay (display));
}
} // namespace tessellon::test
