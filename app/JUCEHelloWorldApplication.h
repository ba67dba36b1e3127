/*
 * Declares the windowed program's JUCE application object, which builds its look, signal handling
 * and window in initialise() and drops them in shutdown().
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class HelloWorldWindow;
class TerminationSignals;
class UpdaterLookAndFeel;

// The application object: names the program and owns its one window.
class JUCEHelloWorldApplication : public juce::JUCEApplication
{
public:
    JUCEHelloWorldApplication();
    // Defined in the .cpp file, where the forward-declared classes are complete, as the unique_ptr
    // members need to delete them.
    ~JUCEHelloWorldApplication() override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;

private:
    std::unique_ptr<UpdaterLookAndFeel> lookAndFeel;   // outlives every component
    std::unique_ptr<TerminationSignals> terminationSignals;
    std::unique_ptr<HelloWorldWindow> mainWindow;
};
