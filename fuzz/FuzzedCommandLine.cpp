/*
 * Builds a fresh CommandLine::Environment for each call around the given MIDI system and runs the
 * arguments in it, while one static image set is shared by all calls.
 */
#include "FuzzedCommandLine.h"

#include "support/TestSupport.h"

int runFuzzedCommandLine (const juce::StringArray& args, std::shared_ptr<MidiDeviceSystem> midi,
                          std::ostringstream& out, std::ostringstream& err)
{
    static const auto images = FirmwareImages::load (ResourceFolder (test::shippedImagesFolder()));
    CommandLine::Environment env;
    env.services = test::makeServices (std::move (midi), test::shippedImagesFolder(), nullptr, images);
    env.services.pollLimits = { 3, 2 };
    // Plain pointers to the caller's streams, which must outlive the run.
    env.out = &out;
    env.err = &err;
    env.columns = [] { return 80; };
    env.findListenMs = 20;
    env.runMessageLoopUntil = [] (const std::function<bool()>& done) { test::runMessageLoopUntil (done); };
    return CommandLine::run (args, std::move (env));
}
