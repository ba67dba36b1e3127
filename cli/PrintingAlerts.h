#pragma once

#include "../services/AlertPresenter.h"
#include "Console.h"

#include <functional>

// The program's message boxes as lines: errors on standard error, the success
// on standard output. Nothing waits for a user: a box is dismissed as shown.
class PrintingAlerts : public AlertPresenter
{
public:
    explicit PrintingAlerts (Console& console);

    void showMessageBox (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message) override;
    void showMessageBoxAsync (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                              std::function<void()> onDismissed) override;
    void closeOpenBoxes() override {}

    juce::String lastText;             // of the last box shown
    juce::String prefix;               // before each line (a unit's number when several run)
    std::function<void()> beforeBox;   // brings the progress display up to date

private:
    void show (juce::MessageBoxIconType icon, const juce::String& message);

    Console& console;
};
