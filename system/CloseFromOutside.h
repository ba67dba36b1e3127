#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Windows: a request from outside to close the program (WM_CLOSE, sent by
// Task Manager's "End task", taskkill or Alt+F4) quits it as the window's close
// button does, whatever is open, as SIGTERM and the window manager's close do
// on Linux. JUCE alone gets two cases wrong:
// - while a message box blocks the window, it ignores WM_CLOSE on the window
//   (the box alone takes the request and closes);
// - taskkill and End task send WM_CLOSE to every top-level window of the
//   program, JUCE's hidden message window too, which then goes the default
//   way and is destroyed: every message JUCE posts afterwards (its quit
//   message among them) is lost, and the program never ends.
// Both are handed to `onClose` instead. Elsewhere nothing to do.
class CloseFromOutside
{
public:
    // For the window's native window as it is now (call once it is on the
    // desktop), and JUCE's message window. Message thread only.
    static void install (juce::Component& window, std::function<void()> onClose);
};
