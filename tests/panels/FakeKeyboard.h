#pragma once

#include <vector>

namespace tessellon::test
{
// The real keyboard of the X display named by DISPLAY, typed on through the server's test extension:
// the keys reach the focused window, and the key state the framework reads, as a user's would. Kept
// apart from the framework's headers, whose names the X headers' macros would clash with. Keys held down
// do not repeat on that display.
class FakeKeyboard
{
public:
    FakeKeyboard();
    ~FakeKeyboard();

    bool isOpen() const noexcept { return display != nullptr; }

    // Presses or lets go the keys in that order ("Control_L", "Shift_L", "z").
    void press (const std::vector<const char*>& keys, bool down);

    // Moves the pointer a pixel and back. The framework reads the display's events when its connection
    // has new data; events that the X library took in meanwhile, during a reply to another request,
    // wait for the next ones. On an idle display nothing else comes, so a check waiting for them nudges.
    void nudge();

private:
    void* display = nullptr;
};
} // namespace tessellon::test
