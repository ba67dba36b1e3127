/*
 * Maps each command-line option to a small function that stores its meaning in
 * EmulatorCommandLine. find() looks the name up in the `options` table, and the entry found tells
 * the caller whether a value follows and which function to apply. Functions for options without a
 * value ignore the value argument; those that can refuse one return false with `error` set.
 * Applying an option again replaces what it set before.
 */
#include "EmulatorOption.h"

#include "EmulatorCommandLine.h"

namespace
{
// Takes decimal digits or hexadecimal after "0x", with spaces around them trimmed; "0x6E" gives 6
// * 16 + 14 = 110. A sign or any other character is refused, as is "0x" alone, and `value` is then
// left as it was.
bool parseNumber (const juce::String& text, int& value)
{
    const auto t = text.trim();
    if (t.startsWithIgnoreCase ("0x") && t.length() > 2 && t.substring (2).containsOnly ("0123456789abcdefABCDEF"))
    {
        // Only the low 32 bits are kept, so "0xFFFFFFFF" becomes -1. The link options refuse that
        // as negative, while --identity casts it back to the same 32 bits.
        value = (int) t.substring (2).getHexValue64();
        return true;
    }
    if (t.isNotEmpty() && t.containsOnly ("0123456789"))
    {
        value = t.getIntValue();
        return true;
    }
    return false;
}

// Returns false so that a handler can set the message and refuse the value in one return
// statement.
bool fail (juce::String& error, const juce::String& message)
{
    error = message;
    return false;
}

// A file named on the command line, relative to where the program was started.
juce::File argumentFile (const juce::String& value)
{
    // getChildFile() gives back an absolute path unchanged, so both kinds of path work.
    return juce::File::getCurrentWorkingDirectory().getChildFile (value);
}

bool help (EmulatorCommandLine& s, const juce::String&, juce::String&)
{
    s.help = true;
    return true;
}

bool notInUpdateMode (EmulatorCommandLine& s, const juce::String&, juce::String&)
{
    s.device.inUpdateMode = false;
    return true;
}

bool strict (EmulatorCommandLine& s, const juce::String&, juce::String&)
{
    s.device.strict = true;
    return true;
}

bool identity (EmulatorCommandLine& s, const juce::String& value, juce::String& error)
{
    int number = 0;
    if (! parseNumber (value, number))
        return fail (error, "--identity takes a number such as 0x6E");
    // The cast restores identities with the top bit set, which parseNumber() delivers as negative
    // numbers.
    s.device.identity = (std::uint32_t) number;
    return true;
}

bool delay (EmulatorCommandLine& s, const juce::String& value, juce::String& error)
{
    int number = 0;
    if (! parseNumber (value, number) || number > 60000)
        return fail (error, "--delay takes milliseconds (0 to 60000)");
    s.replyDelayMs = number;
    return true;
}

bool linkRate (EmulatorCommandLine& s, const juce::String& value, juce::String& error)
{
    int number = 0;
    // The word must match exactly, in lower case. At this rate of 3125 bytes a second, 256 bytes
    // take about 82 ms.
    if (value == "din")
        number = EmulatorCommandLine::dinBytesPerSecond;
    else if (! parseNumber (value, number) || number < 0 || number > 10000000)
        return fail (error, "--link-rate takes bytes a second (0 to 10000000) or \"din\"");
    s.linkBytesPerSecond = number;
    return true;
}

bool linkBuffer (EmulatorCommandLine& s, const juce::String& value, juce::String& error)
{
    int number = 0;
    if (! parseNumber (value, number) || number < 0 || number > 1000000)
        return fail (error, "--link-buffer takes bytes (0 to 1000000)");
    s.linkBufferBytes = number;
    return true;
}

bool faults (EmulatorCommandLine& s, const juce::String& value, juce::String& error)
{
    // parse() empties the rule list first, so a second --faults replaces the first instead of
    // adding to it. After a failure the list may hold the rules that came before the malformed
    // one.
    return FaultScript::parse (value, s.device.faults, error);
}

bool name (EmulatorCommandLine& s, const juce::String& value, juce::String&)
{
    s.portName = value;
    return true;
}

bool rawMidi (EmulatorCommandLine& s, const juce::String& value, juce::String&)
{
    s.rawMidiDevice = value;
    return true;
}

bool reopen (EmulatorCommandLine& s, const juce::String&, juce::String&)
{
    s.reopen = true;
    return true;
}

// A device that kept its flash across a restart: back, it is out of update mode.
bool flashIn (EmulatorCommandLine& s, const juce::String& value, juce::String& error)
{
    const auto file = argumentFile (value);
    juce::MemoryBlock data;
    // The size must match exactly, since the data becomes the device's entire flash. An unreadable
    // file and one of the wrong length get the same message, and neither touches the settings.
    if (! file.loadFileAsData (data) || data.getSize() != DeviceEmulator::flashSize)
        return fail (error, "--flash-in needs a saved flash of " + juce::String (DeviceEmulator::flashSize)
                            + " bytes (from --flash-out): " + file.getFullPathName());
    const auto* bytes = static_cast<const std::uint8_t*> (data.getData());
    // The bytes are copied because `data` is freed when this function returns.
    s.device.flash.assign (bytes, bytes + data.getSize());
    s.device.backFromRestart = true;
    return true;
}

// An option whose value is a file, kept in `member` (relative to the working
// folder).
template <juce::File EmulatorCommandLine::*member>
bool fileOption (EmulatorCommandLine& s, const juce::String& value, juce::String&)
{
    // The member is a template argument because `apply` is a plain function pointer and cannot
    // carry a captured value. Whether the file exists is not checked here.
    s.*member = argumentFile (value);
    return true;
}

// Names for the two bool columns of the table, so that a row can be read without looking up the
// field order.
constexpr bool withValue = true, noValue = false;
constexpr bool standAlone = true, anywhere = false;

// Columns follow the field order of EmulatorOption: name, takesValue, standAloneOnly, apply. The
// two flags are both bool, so swapping them would still compile.
const EmulatorOption options[] = {
    { "--help",               noValue,   anywhere,   help },
    { "-h",                   noValue,   anywhere,   help },
    { "--not-in-update-mode", noValue,   anywhere,   notInUpdateMode },
    { "--strict",             noValue,   anywhere,   strict },
    { "--identity",           withValue, anywhere,   identity },
    { "--delay",              withValue, anywhere,   delay },
    { "--link-rate",          withValue, anywhere,   linkRate },
    { "--link-buffer",        withValue, anywhere,   linkBuffer },
    { "--faults",             withValue, anywhere,   faults },
    { "--name",               withValue, anywhere,   name },
    { "--rawmidi",            withValue, standAlone, rawMidi },
    { "--reopen",             noValue,   standAlone, reopen },
    { "--flash-in",           withValue, anywhere,   flashIn },
    { "--check-flash",        withValue, standAlone, fileOption<&EmulatorCommandLine::checkFlash> },
    { "--images",             withValue, anywhere,   fileOption<&EmulatorCommandLine::images> },
    { "--flash-out",          withValue, anywhere,   fileOption<&EmulatorCommandLine::flashOut> },
    { "--log-out",            withValue, anywhere,   fileOption<&EmulatorCommandLine::logOut> },
};
} // namespace

// Names are compared whole and with case, so "--delay=5" or "--Delay" finds nothing. The pointer
// returned refers to the static table: it stays valid while the program runs and must not be
// deleted.
const EmulatorOption* EmulatorOption::find (const juce::String& optionName)
{
    for (const auto& option : options)
        if (optionName == option.name)
            return &option;
    return nullptr;
}
