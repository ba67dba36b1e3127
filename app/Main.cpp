/*
 * Picks the mode from the arguments: a known command-line option runs in the terminal and never
 * creates the application object, anything else starts the window.
 */
#include "../cli/CommandLine.h"
#include "../system/ApplicationStart.h"
#include "../system/TerminalOutput.h"
#include "JUCEHelloWorldApplication.h"

int main (int argc, char* argv[])
{
    const auto args = ApplicationStart::arguments (argc, argv);
    if (CommandLine::wanted (args))
    {
        TerminalOutput::useStartingConsole();
        ApplicationStart::withoutDisplay();
        return ApplicationStart::finish (CommandLine::runOnThisSystem (args));
    }

    // JUCE makes its application object through this pointer, so it is set before the start.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return new JUCEHelloWorldApplication(); };
    return ApplicationStart::finish (ApplicationStart::runApplication (argc, argv, args));
}
