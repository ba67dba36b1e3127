/*
 * Subclasses a native window so that WM_CLOSE reaches `onClose` while a modal component blocks it;
 * other messages pass on to the default handling. A heap-allocated Hook carries the callback and
 * lives as long as the native window.
 */
#include "BlockedWindowClose.h"

#if JUCE_WINDOWS
 #include <windows.h>
 #include <commctrl.h>

namespace
{
struct Hook
{
    juce::Component::SafePointer<juce::Component> window;
    std::function<void()> onClose;
};

LRESULT CALLBACK closeWhenBlocked (HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                   UINT_PTR id, DWORD_PTR data)
{
    auto* hook = reinterpret_cast<Hook*> (data);
    if (message == WM_CLOSE && hook->window != nullptr
        && hook->window->isCurrentlyBlockedByAnotherModalComponent())
    {
        hook->onClose();
        return 0;
    }
    // The last message a window gets: the hook is freed here, once nothing can reach it any more.
    if (message == WM_NCDESTROY)
    {
        RemoveWindowSubclass (hwnd, closeWhenBlocked, id);
        delete hook;
    }
    return DefSubclassProc (hwnd, message, wParam, lParam);
}
} // namespace

void BlockedWindowClose::install (juce::Component& window, std::function<void()> onClose)
{
    auto* hwnd = static_cast<HWND> (window.getWindowHandle());
    if (hwnd == nullptr)
        return;
    auto* hook = new Hook { &window, std::move (onClose) };
    // When subclassing fails, no WM_NCDESTROY will come to free the hook, so it is deleted at
    // once.
    if (! SetWindowSubclass (hwnd, closeWhenBlocked, 1, reinterpret_cast<DWORD_PTR> (hook)))
        delete hook;
}

#else

void BlockedWindowClose::install (juce::Component&, std::function<void()>) {}

#endif
