#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Windows: JUCE ignores a request to close a window (WM_CLOSE: Task
// Manager's "End task", taskkill, Alt+F4) while a message box blocks that
// window; the box alone takes the request and closes. On Linux the same
// request quits the program even with a box open. This hands WM_CLOSE on a
// blocked window to `onClose` as well, so the program quits alike on both.
// Elsewhere nothing to do.
class BlockedWindowClose
{
public:
    // For the window's native window as it is now (call once it is on the desktop).
    static void install (juce::Component& window, std::function<void()> onClose);
};
