// libFuzzer's start-up for the targets that run the panel or the command
// line: JUCE started as in the tests (its own X error handler, this thread
// the message thread).
#include <juce_gui_basics/juce_gui_basics.h>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    juce::initialiseJuce_GUI();
    return 0;
}
