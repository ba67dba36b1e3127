#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// Shows the program's message boxes: one "OK" button, no associated component.
// The program uses JUCE's AlertWindow; tests record the boxes instead.
class AlertPresenter
{
public:
    virtual ~AlertPresenter();

    // Modal: returns once the user has dismissed the box. Message thread only.
    virtual void showMessageBox (juce::MessageBoxIconType icon, const juce::String& title,
                                 const juce::String& message);

    // Returns at once; `onDismissed` runs on the message thread when the box is
    // closed. Message thread only.
    virtual void showMessageBoxAsync (juce::MessageBoxIconType icon, const juce::String& title,
                                      const juce::String& message, std::function<void()> onDismissed);

    // Closes the asynchronous boxes still open, in the order they were opened,
    // without running their `onDismissed`. The panel calls it when it goes away:
    // a box left to JUCE's own teardown would be deleted after the timer thread
    // it still uses is gone. Message thread only.
    virtual void closeOpenBoxes();

private:
    std::vector<juce::Component::SafePointer<juce::AlertWindow>> openBoxes;
};
