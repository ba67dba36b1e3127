/*
 * Passes both kinds of box to JUCE's AlertWindow with the same "OK" button and no associated
 * component.
 */
#include "AlertPresenter.h"

void AlertPresenter::showMessageBox (juce::MessageBoxIconType icon, const juce::String& title,
                                     const juce::String& message)
{
    juce::AlertWindow::showMessageBox (icon, title, message, "OK", nullptr);
}

void AlertPresenter::showMessageBoxAsync (juce::MessageBoxIconType icon, const juce::String& title,
                                          const juce::String& message, std::function<void()> onDismissed)
{
    // The callback ignores the result number and calls `onDismissed` unchecked, so the caller must
    // pass a callable function, not an empty one.
    juce::AlertWindow::showMessageBoxAsync (icon, title, message, "OK", nullptr,
                                            juce::ModalCallbackFunction::create (
                                                [onDismissed = std::move (onDismissed)] (int) { onDismissed(); }));
}
