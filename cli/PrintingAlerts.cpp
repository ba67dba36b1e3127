/*
 * Prints each message box as a console line and remembers its text, with both kinds of box sharing
 * one path.
 */
#include "PrintingAlerts.h"

PrintingAlerts::PrintingAlerts (Console& c) : console (c) {}

void PrintingAlerts::showMessageBox (juce::MessageBoxIconType icon, const juce::String&, const juce::String& message)
{
    show (icon, message);
}

void PrintingAlerts::showMessageBoxAsync (juce::MessageBoxIconType icon, const juce::String&, const juce::String& message,
                                          std::function<void()> onDismissed)
{
    show (icon, message);
    // Runs before this call returns, so the caller must be ready for it.
    onDismissed();
}

void PrintingAlerts::show (juce::MessageBoxIconType icon, const juce::String& message)
{
    if (beforeBox)
        beforeBox();
    // Kept without the prefix.
    lastText = message;
    console.line (prefix + message, icon != juce::MessageBoxIconType::InfoIcon);
}
