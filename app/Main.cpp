#include "JUCEHelloWorldApplication.h"

int main (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return new JUCEHelloWorldApplication(); };
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
