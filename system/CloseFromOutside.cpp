#include "CloseFromOutside.h"

#if JUCE_WINDOWS
 #include <windows.h>
 #include <commctrl.h>

namespace juce
{
// JUCE's hidden message window, which JUCE's own modules share this way.
extern HWND juce_messageWindowHandle;
}   // namespace juce

namespace
{
struct Hook
{
    juce::Component::SafePointer<juce::Component> window;
    std::function<void()> onClose;
};

constexpr UINT_PTR programWindow = 1, messageWindow = 2;   // subclass ids

// The message window's, shared by the program's windows one after another.
Hook* messageWindowHook = nullptr;

LRESULT CALLBACK closeRequested (HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data)
{
    auto* hook = reinterpret_cast<Hook*> (data);
    if (message == WM_CLOSE && id == messageWindow)
    {
        if (hook->window != nullptr)
            hook->onClose();
        return 0;   // the message window stays: JUCE's messages go through it
    }
    if (message == WM_CLOSE && hook->window != nullptr && hook->window->isCurrentlyBlockedByAnotherModalComponent())
    {
        hook->onClose();
        return 0;
    }
    if (message == WM_NCDESTROY)
    {
        RemoveWindowSubclass (hwnd, closeRequested, id);
        if (hook == messageWindowHook)
            messageWindowHook = nullptr;
        delete hook;
    }
    return DefSubclassProc (hwnd, message, wParam, lParam);
}

bool subclass (HWND hwnd, UINT_PTR id, Hook* hook)
{
    if (hwnd != nullptr && SetWindowSubclass (hwnd, closeRequested, id, reinterpret_cast<DWORD_PTR> (hook)))
        return true;
    delete hook;
    return false;
}
} // namespace

void CloseFromOutside::install (juce::Component& window, std::function<void()> onClose)
{
    subclass (static_cast<HWND> (window.getWindowHandle()), programWindow, new Hook { &window, onClose });
    // A later window takes the message window over from an earlier one.
    if (messageWindowHook != nullptr)
    {
        messageWindowHook->window = &window;
        messageWindowHook->onClose = std::move (onClose);
        return;
    }
    auto* hook = new Hook { &window, std::move (onClose) };
    if (subclass (juce::juce_messageWindowHandle, messageWindow, hook))
        messageWindowHook = hook;
}

#else

void CloseFromOutside::install (juce::Component&, std::function<void()>) {}   // NOLINT(performance-unnecessary-value-param): kept where it is used

#endif
