#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Shows the program's message boxes: one "OK" button, no associated component.
// The program uses JUCE's AlertWindow; tests record the boxes instead.
class AlertPresenter
{
public:
    virtual ~AlertPresenter() = default;

    // Modal: returns once the user has dismissed the box. Message thread only.
    virtual void showMessageBox (juce::MessageBoxIconType icon, const juce::String& title,
                                 const juce::String& message);

    // Returns at once; `onDismissed` runs on the message thread when the box is
    // closed. Message thread only.
    virtual void showMessageBoxAsync (juce::MessageBoxIconType icon, const juce::String& title,
                                      const juce::String& message, std::function<void()> onDismissed);
};
