#include "../cli/CommandLine.h"
#include "JUCEHelloWorldApplication.h"

int main (int argc, char* argv[])
{
    const juce::StringArray args (argv + 1, argc - 1);
    if (CommandLine::wanted (args))
        return CommandLine::runOnThisSystem (args);

    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return new JUCEHelloWorldApplication(); };
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
