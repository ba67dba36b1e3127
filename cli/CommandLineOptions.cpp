/*
 * Turns the argument list into filled options or a single error text. The parse loop goes left to
 * right and hands each argument to the taker for its group, which refuses repeats and bad values
 * and writes straight into the options. Once all are taken, checkCombination judges them together,
 * so it does not matter to it whether --json came before or after --list. The first failure ends
 * the parse. Parsing and the isOption test look names up through the same helpers.
 */
#include "CommandLineOptions.h"

namespace
{
struct ModeOption
{
    const char* name;
    CommandLineOptions::Mode mode;
};

// Two names may share a mode: -h and --help both give help, so using both counts as a repeat in
// takeMode. A new mode needs a row here to be recognised by parse and isOption.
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

// The result is always false, so a check can set the text and leave in one return statement.
bool fail (juce::String& error, const juce::String& message)
{
    error = message;
    return false;
}

// --input, --output or --port and its port name; `given` holds the port
// options taken so far, in their order.
bool takePort (CommandLineOptions& options, const juce::String& arg, const juce::String& value,
               juce::StringArray& given, juce::String& error)
{
    if (given.contains (arg))
        return fail (error, arg + " is given twice");
    if (arg == "--port" && ! given.isEmpty())
        return fail (error, "--port names both ports; it does not go with " + given[0]);
    if (arg != "--port" && given.contains ("--port"))
        return fail (error, "--port names both ports; it does not go with " + arg);
    // Catches a forgotten name: in "--port --update" the value would be "--update". Only the
    // command line's own options are refused, so a port name that merely begins with dashes is
    // still taken.
    if (value.isEmpty() || CommandLineOptions::isOption (value))
        return fail (error, arg + " needs a port name");
    given.add (arg);
    // --port passes both tests and fills input and output with the same name; --input and --output
    // each fill only their own.
    if (arg != "--output") options.input = value;
    if (arg != "--input")  options.output = value;
    return true;
}

bool takeMaxRate (CommandLineOptions& options, const juce::String& value, juce::String& error)
{
    // 0 can stand for "not given yet" because no rate below minimumRate is ever stored.
    if (options.maxRate != 0)
        return fail (error, "--max-rate is given twice");
    const int rate = value.getIntValue();
    // The digit test refuses signs and spaces but lets an empty string through, hence the second
    // test. Nine digits, at most 999999999, still fit an int, so the range check sees the number
    // as typed.
    if (! value.containsOnly ("0123456789") || value.isEmpty() || value.length() > 9
        || rate < CommandLineOptions::minimumRate || rate > CommandLineOptions::maximumRate)
        return fail (error, "--max-rate needs a number of bytes a second, " + juce::String (CommandLineOptions::minimumRate)
                            + " to " + juce::String (CommandLineOptions::maximumRate));
    options.maxRate = rate;
    return true;
}

// --all or --json.
bool takeSwitch (bool& on, const juce::String& arg, juce::String& error)
{
    if (on)
        return fail (error, arg + " is given twice");
    on = true;
    return true;
}

// One of the options that say what to do; `modeName` is the one taken so far
// as it was given (-h or --help), for the messages.
bool takeMode (CommandLineOptions& options, const ModeOption& option, juce::String& modeName, juce::String& error)
{
    // Compares modes, not spellings, so this must come before the conflict test, which would
    // otherwise report "-h --help" as two options that clash.
    if (options.mode == option.mode)
        return fail (error, juce::String (option.name) + " is given twice");
    if (options.mode != CommandLineOptions::Mode::none)
        return fail (error, modeName + " and " + option.name + " do not go together; give one of them");
    options.mode = option.mode;
    modeName = option.name;
    return true;
}

const ModeOption* findMode (const juce::String& arg)
{
    for (const auto& option : modeOptions)
        if (arg == option.name)
            return &option;
    return nullptr;
}

// What the options say together, once each has been taken.
bool checkCombination (const CommandLineOptions& options, const juce::StringArray& portOptionsGiven, juce::String& error)
{
    using Mode = CommandLineOptions::Mode;
    const auto mode = options.mode;
    // Refuses one port without the other. Both empty passes: that is --update on its own or with
    // --all.
    if (mode == Mode::update && options.input.isEmpty() != options.output.isEmpty())
        return fail (error, "--update needs both ports: --input and --output, or --port");
    if (mode != Mode::update && ! portOptionsGiven.isEmpty())
        return fail (error, portOptionsGiven[0] + " goes with --update");
    if (options.all && mode != Mode::update)
        return fail (error, "--all goes with --update");
    if (options.maxRate != 0 && mode != Mode::update)
        return fail (error, "--max-rate goes with --update");
    if (options.json && mode != Mode::list && mode != Mode::find && mode != Mode::update)
        return fail (error, "--json goes with --list, --find or --update");
    if (options.all && ! portOptionsGiven.isEmpty())
        return fail (error, "--all updates every unit found; it does not go with " + portOptionsGiven[0]);
    return true;
}
} // namespace

bool CommandLineOptions::isOption (const juce::String& arg)
{
    return arg == "--all" || arg == "--json" || arg == "--max-rate" || findMode (arg) != nullptr || isPortOption (arg);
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

// Needs a freshly made object: values left from an earlier parse would be reported as given twice.
// After a failure the options taken before it stay set. An empty list succeeds with the mode still
// none.
bool CommandLineOptions::parse (const juce::StringArray& args, juce::String& error)
{
    juce::String modeName;
    juce::StringArray portOptionsGiven;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const auto value = i + 1 < args.size() ? args[i + 1] : juce::String();   // empty when there is none
        bool taken = false;
        if (isPortOption (arg))
            taken = takePort (*this, arg, value, portOptionsGiven, error);
        else if (arg == "--max-rate")
            taken = takeMaxRate (*this, value, error);
        else if (arg == "--all" || arg == "--json")
            taken = takeSwitch (arg == "--all" ? all : json, arg, error);
        else if (const auto* modeOption = findMode (arg))
            taken = takeMode (*this, *modeOption, modeName, error);
        else
            return fail (error, "unknown option " + arg);

        if (! taken)
            return false;
        // Steps over the value so that it is not read as an option itself: in "--port X --update"
        // the loop goes from --port directly to --update.
        if (takesValue (arg))
            ++i;
    }
    return checkCombination (*this, portOptionsGiven, error);
}
