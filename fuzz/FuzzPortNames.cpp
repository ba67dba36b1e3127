// Fuzz target: port names, any bytes, through the listing and the finder.
// The input's first byte chooses the command (--list, --find, either with
// --json, or an update over the ports by their names); the rest are the names,
// one a line: the unit's input, its output, and another device's ports. Each
// is made from its bytes as the system's names are (invalid UTF-8 becomes
// U+FFFD where names enter, as in the program's arguments).
//
// Beyond the sanitizers' checks: what is printed for people is valid UTF-8
// with no control character but the line break; every JSON line is an object
// and names each port exactly; an update over the unit's ports by their exact
// names finds them.
#include "FuzzedCommandLine.h"
#include "cli/CommandLine.h"
#include "emulator/CombinedMidiSystem.h"
#include "emulator/EmulatorMidiSystem.h"
#include "system/ApplicationStart.h"
#include "support/TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace
{
[[noreturn]] void fail (const char* what, const std::string& output)
{
    std::fprintf (stderr, "port name fuzzing: %s\n%s\n", what, output.c_str());
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return -1;
    const auto command = data[0] % 5;
    juce::StringArray names;
    const std::string text (reinterpret_cast<const char*> (data + 1), size - 1);
    for (size_t start = 0; start <= text.size() && names.size() < 4;)
    {
        const auto end = std::min (text.find ('\n', start), text.size());
        names.add (ApplicationStart::fromArgv (text.substr (start, end - start).c_str()));
        start = end + 1;
    }
    while (names.size() < 4)
        names.add ({});

    // The unit (not in its update mode, so an update ends at once) and an
    // unknown device, each answering inside the send.
    static const auto unit = []
    {
        DeviceEmulator::Options options;
        options.inUpdateMode = false;
        return std::make_shared<DeviceEmulator> (options);
    }();
    static const auto other = []
    {
        DeviceEmulator::Options options;
        options.identity = 0x41;
        return std::make_shared<DeviceEmulator> (options);
    }();
    unit->reset();
    other->reset();
    EmulatorMidiSystem::Options direct;
    direct.deliverSynchronously = true;
    auto midi = std::make_shared<CombinedMidiSystem>();
    midi->add (std::make_shared<EmulatorMidiSystem> (unit, direct), names[0], names[1]);
    midi->add (std::make_shared<EmulatorMidiSystem> (other, direct), names[2], names[3]);
    const auto listed = [&midi]
    {
        juce::StringArray all;
        for (const auto& device : midi->getInputDevices())
            all.add (device.name);
        for (const auto& device : midi->getOutputDevices())
            all.add (device.name);
        return all;
    }();

    const bool json = command == 1 || command == 3;
    juce::StringArray args;
    if (command < 4)
        args = { command < 2 ? "--list" : "--find" };
    else
        args = { "--update", "--input", listed[0], "--output", listed[2] };
    if (json)
        args.add ("--json");

    std::ostringstream out, err;
    const int status = runFuzzedCommandLine (args, midi, out, err);

    const auto forPeople = json ? err.str() : out.str() + err.str();
    if (! test::unfitForPeople (forPeople).empty())
        fail (test::unfitForPeople (forPeople).c_str(), forPeople);
    if (command == 4 && status == CommandLine::portError)
        fail ("an update over ports given by their exact names did not find them", forPeople);

    if (json)
    {
        for (const auto& line : juce::StringArray::fromLines (juce::String::fromUTF8 (out.str().data(), (int) out.str().size())))
        {
            if (line.isEmpty())
                continue;
            if (! test::notStrictJson (line).empty())
                fail (test::notStrictJson (line).c_str(), out.str());
            juce::var record;
            juce::JSON::parse (line, record);
            for (const auto* key : { "name", "input", "output" })
                if (record.hasProperty (key) && ! listed.contains (test::jsonText (record[key])))
                    fail ("--json named a port other than the system does", out.str());
        }
    }
    return 0;
}
