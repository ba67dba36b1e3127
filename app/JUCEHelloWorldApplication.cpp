#include "JUCEHelloWorldApplication.h"

#include "HelloWorldWindow.h"
#include "../device/ProgramInfo.h"
#include "../system/TerminationSignals.h"
#include "../lookandfeel/UpdaterLookAndFeel.h"

#include <iostream>

JUCEHelloWorldApplication::JUCEHelloWorldApplication() = default;
JUCEHelloWorldApplication::~JUCEHelloWorldApplication() = default;

void JUCEHelloWorldApplication::initialise (const juce::String& /*commandLine: ignored*/)
{
    // Without a display JUCE would crash at the first window or message box.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::cerr << getApplicationName() << ": no display available; it needs a desktop session to run." << std::endl;
        setApplicationReturnValue (1);
        quit();
        return;
    }

    // Before the window: the image boxes shown while the panel is built take
    // the program's look, and can be quit too.
    lookAndFeel = std::make_unique<UpdaterLookAndFeel>();
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());
    terminationSignals = std::make_unique<TerminationSignals>();
    mainWindow = std::make_unique<HelloWorldWindow>();
}

void JUCEHelloWorldApplication::shutdown()
{
    mainWindow.reset();   // deletes the panel, which stops a running update first
    terminationSignals.reset();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    lookAndFeel.reset();
}

const juce::String JUCEHelloWorldApplication::getApplicationName()    { return ProgramInfo::name; }
const juce::String JUCEHelloWorldApplication::getApplicationVersion() { return ProgramInfo::version; }
bool JUCEHelloWorldApplication::moreThanOneInstanceAllowed()          { return true; }
void JUCEHelloWorldApplication::anotherInstanceStarted (const juce::String&) {}
