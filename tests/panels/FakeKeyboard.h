#pragma once

#include <vector>

namespace tessellon::test
{
// The real keyboard of the X display named by DISPLAY, typed on through the server's test extension:
// the keys reach the focused window, and the key state the framework reads, as a user's would. Kept
// apart from the framework's headers, whose names the X headers' macros would clash with.
class FakeKeyboard
{
public:
    FakeKeyboard();
    ~FakeKeyboard();

    bool isOpen() const noexcept { return display != nullptr; }

    // Holds the modifiers ("Control_L", "Shift_L") down, types the key, and lets them go again.
    void type (const char* key, const std::vector<const char*>& modifiers = {});

private:
    void press (const char* key, bool down);

    void* display = nullptr;
};
} // namespace tessellon::test
