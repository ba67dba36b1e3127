#include "CommandLineOptions.h"

namespace
{
struct ModeOption
{
    const char* name;
    CommandLineOptions::Mode mode;
};

constexpr ModeOption modeOptions[] = {
    { "--help",    CommandLineOptions::Mode::help },
    { "-h",        CommandLineOptions::Mode::help },
    { "--version", CommandLineOptions::Mode::version },
    { "--list",    CommandLineOptions::Mode::list },
    { "--find",    CommandLineOptions::Mode::find },
    { "--update",  CommandLineOptions::Mode::update },
};

constexpr const char* portOptions[] = { "--input", "--output", "--port" };

bool isPortOption (const juce::String& arg)
{
    for (const auto* option : portOptions)
        if (arg == option)
            return true;
    return false;
}

} // namespace

bool CommandLineOptions::isOption (const juce::String& arg)
{
    if (arg == "--all" || arg == "--json" || arg == "--max-rate")
        return true;
    for (const auto& option : modeOptions)
        if (arg == option.name)
            return true;
    return isPortOption (arg);
}

bool CommandLineOptions::takesValue (const juce::String& arg)
{
    return isPortOption (arg) || arg == "--max-rate";
}

bool CommandLineOptions::wanted (const juce::StringArray& args)
{
    // A mistyped option ("--verison", "--frobnicate") is the command line's
    // usage error, not the window: a script would otherwise see a window open
    // and status 0 (or, without a display, a complaint about the display).
    for (const auto& arg : args)
        if (isOption (arg) || arg.startsWith ("--"))
            return true;
    return false;
}

bool CommandLineOptions::parse (const juce::StringArray& args, juce::String& error)
{
    const auto fail = [&error] (const juce::String& message) { error = message; return false; };

    juce::String modeName;               // as given, for the messages
    juce::StringArray portOptionsGiven;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        if (isPortOption (arg))
        {
            if (portOptionsGiven.contains (arg))
                return fail (arg + " is given twice");
            if (arg == "--port" && ! portOptionsGiven.isEmpty())
                return fail ("--port names both ports; it does not go with " + portOptionsGiven[0]);
            if (arg != "--port" && portOptionsGiven.contains ("--port"))
                return fail ("--port names both ports; it does not go with " + arg);
            if (i + 1 >= args.size() || args[i + 1].isEmpty() || isOption (args[i + 1]))
                return fail (arg + " needs a port name");
            portOptionsGiven.add (arg);
            const auto& value = args[++i];
            if (arg != "--output") input = value;
            if (arg != "--input")  output = value;
            continue;
        }

        if (arg == "--all")
        {
            if (all)
                return fail ("--all is given twice");
            all = true;
            continue;
        }
        if (arg == "--max-rate")
        {
            if (maxRate != 0)
                return fail ("--max-rate is given twice");
            const auto value = i + 1 < args.size() ? args[i + 1] : juce::String();
            const int rate = value.getIntValue();
            if (! value.containsOnly ("0123456789") || value.isEmpty() || value.length() > 9 || rate < minimumRate
                || rate > maximumRate)
                return fail ("--max-rate needs a number of bytes a second, " + juce::String (minimumRate) + " to "
                             + juce::String (maximumRate));
            maxRate = rate;
            ++i;
            continue;
        }
        if (arg == "--json")
        {
            if (json)
                return fail ("--json is given twice");
            json = true;
            continue;
        }

        bool known = false;
        for (const auto& option : modeOptions)
        {
            if (arg != option.name)
                continue;
            known = true;
            if (mode == option.mode)
                return fail (arg + " is given twice");
            if (mode != Mode::none)
                return fail (modeName + " and " + arg + " do not go together; give one of them");
            mode = option.mode;
            modeName = arg;
        }
        if (! known)
            return fail ("unknown option " + arg);
    }

    if (mode == Mode::update && input.isEmpty() != output.isEmpty())
        return fail ("--update needs both ports: --input and --output, or --port");
    if (mode != Mode::update && ! portOptionsGiven.isEmpty())
        return fail (portOptionsGiven[0] + " goes with --update");
    if (all && mode != Mode::update)
        return fail ("--all goes with --update");
    if (maxRate != 0 && mode != Mode::update)
        return fail ("--max-rate goes with --update");
    if (json && mode != Mode::list && mode != Mode::find && mode != Mode::update)
        return fail ("--json goes with --list, --find or --update");
    if (all && ! portOptionsGiven.isEmpty())
        return fail ("--all updates every unit found; it does not go with " + portOptionsGiven[0]);
    return true;
}
