// Test main: one JUCE GUI initialiser for the whole run, the test thread being
// JUCE's message thread.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override    { juce_ = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce_.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce_;
};
} // namespace

int main (int argc, char** argv)
{
    // Outside a JUCE app Xlib's default error handler would end the process at
    // the first harmless X error under Xvfb; this makes JUCE install its own.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    return RUN_ALL_TESTS();
}
