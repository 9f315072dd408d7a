#pragma once

namespace tessellon::test
{
// The real pointer of the X display named by DISPLAY, moved and pressed through the server's test
// extension: the events reach the program as a user's would. Kept apart from the framework's headers,
// whose names the X headers' macros would clash with.
class FakePointer
{
public:
    FakePointer();
    ~FakePointer();

    // A test process acts as the host of its windows. Without a window manager on the virtual display
    // the framework asks for properties that do not exist; the host's part is to let such errors pass
    // (Xlib's own handler would end the process). Call before the first window.
    static void letErrorsOfAMissingWindowManagerPass();

    bool isOpen() const noexcept { return display != nullptr; }

    // Screen coordinates.
    void moveTo (int x, int y);
    void pressLeft (bool down);

private:
    void* display = nullptr;
};
} // namespace tessellon::test
