#include "EmulatorCommandLine.h"

#include <csignal>
#include <cstdlib>
#if ! JUCE_WINDOWS
 #include <unistd.h>
#endif

namespace
{
bool parseNumber (const juce::String& text, int& value)
{
    const auto t = text.trim();
    if (t.startsWithIgnoreCase ("0x") && t.length() > 2 && t.substring (2).containsOnly ("0123456789abcdefABCDEF"))
    {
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
} // namespace

bool EmulatorCommandLine::parse (const juce::StringArray& args, juce::String& error)
{
    const auto fail = [&error] (const juce::String& message) { error = message; return false; };

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const auto needValue = [&] (juce::String& value)
        {
            if (i + 1 >= args.size())
                return fail (arg + " needs a value");
            value = args[++i];
            return true;
        };

        juce::String value;
        int number = 0;
        if (arg == "--help" || arg == "-h")
            help = true;
        else if (arg == "--not-in-update-mode")
            device.inUpdateMode = false;
        else if (arg == "--strict")
            device.strict = true;
        else if (arg == "--identity")
        {
            if (! needValue (value))
                return false;
            if (! parseNumber (value, number))
                return fail ("--identity takes a number such as 0x6E");
            device.identity = (std::uint32_t) number;
        }
        else if (arg == "--delay")
        {
            if (! needValue (value))
                return false;
            if (! parseNumber (value, number) || number > 60000)
                return fail ("--delay takes milliseconds (0 to 60000)");
            replyDelayMs = number;
        }
        else if (arg == "--link-rate")
        {
            if (! needValue (value))
                return false;
            if (value == "din")
                number = dinBytesPerSecond;
            else if (! parseNumber (value, number) || number < 0 || number > 10000000)
                return fail ("--link-rate takes bytes a second (0 to 10000000) or \"din\"");
            linkBytesPerSecond = number;
        }
        else if (arg == "--link-buffer")
        {
            if (! needValue (value))
                return false;
            if (! parseNumber (value, number) || number < 0 || number > 1000000)
                return fail ("--link-buffer takes bytes (0 to 1000000)");
            linkBufferBytes = number;
        }
        else if (arg == "--faults")
        {
            if (! needValue (value) || ! FaultScript::parse (value, device.faults, error))
                return false;
        }
        else if ((arg == "--rawmidi" || arg == "--reopen" || arg == "--check-flash") && ! rawMidiOptions)
            return fail (arg + " is the stand-alone device-emulator's; this device answers in the same process");
        else if (arg == "--name" || arg == "--rawmidi")
        {
            if (! needValue (value))
                return false;
            (arg == "--name" ? portName : rawMidiDevice) = value;
        }
        else if (arg == "--reopen")
            reopen = true;
        else if (arg == "--flash-in")
        {
            if (! needValue (value))
                return false;
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            juce::MemoryBlock data;
            if (! file.loadFileAsData (data) || data.getSize() != DeviceEmulator::flashSize)
                return fail ("--flash-in needs a saved flash of " + juce::String (DeviceEmulator::flashSize)
                             + " bytes (from --flash-out): " + file.getFullPathName());
            const auto* bytes = static_cast<const std::uint8_t*> (data.getData());
            device.flash.assign (bytes, bytes + data.getSize());
            device.backFromRestart = true;
        }
        else if (arg == "--check-flash" || arg == "--images")
        {
            if (! needValue (value))
                return false;
            (arg == "--check-flash" ? checkFlash : images) = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        }
        else if (arg == "--flash-out" || arg == "--log-out")
        {
            if (! needValue (value))
                return false;
            (arg == "--flash-out" ? flashOut : logOut) = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        }
        else
        {
            return fail ("unknown option " + arg);
        }
    }
    return true;
}

juce::String EmulatorCommandLine::usage (const juce::String& program, int defaultDelayMs, bool withRawMidi)
{
    const juce::String rawMidi = withRawMidi ?
           "  --rawmidi DEVICE       answer on this raw MIDI device (e.g. hw:0,0,0, the device\n"
           "                         side of a USB MIDI gadget) instead of virtual ports\n"
           "  --reopen               --rawmidi: when the device goes away (cable pulled), wait\n"
           "                         for it to come back, keeping the flash; without it the\n"
           "                         emulator ends (status 4)\n"
           "  --check-flash FILE     no device: say what a flash saved with --flash-out holds\n"
           "                         of each image, a line per region (status 0 when every\n"
           "                         region holds its image, 1 otherwise)\n"
           "  --images FOLDER        with --check-flash: the images (default: the program's)\n" : "";
    return "usage: " + program + " [options]\n"
           "  --identity N           family/member code the device reports (default 0x6E; 0x6D is\n"
           "                         the other accepted model, anything else an unknown device)\n"
           "  --not-in-update-mode   answer the Update-mode request with status 11\n"
           "  --strict               refuse (status 255) any write over flash that is not erased,\n"
           "                         also the resend of a packet already written\n"
           "  --delay MS             delay of every reply in ms (default " + juce::String (defaultDelayMs) + ")\n"
           "  --link-rate RATE       the cable's rate in bytes a second, both ways (\"din\": classic\n"
           "                         DIN MIDI, " + juce::String (dinBytesPerSecond) + "); a request reaches the device once its\n"
           "                         bytes have crossed, a reply once its own have; 0: no cable\n"
           "  --link-buffer BYTES    with --link-rate: the interface holds this many bytes on their\n"
           "                         way to the device and drops what comes while it is full (a\n"
           "                         request that loses bytes never arrives); 0: no limit\n"
           "  --faults SCRIPT        fault rules ACTION:KIND#N[xCOUNT][=VALUE], comma-separated;\n"
           "                         ACTION drop (the reply) | lose (the request) | status | delay |\n"
           "                         dup (a copy of the reply, VALUE ms later) | noise |\n"
           "                         other-input | restart | restart-after (the device\n"
           "                         loses power before or after carrying out the request and\n"
           "                         is back VALUE ms later, default 1000, its flash kept, out of\n"
           "                         update mode: status 11 to Erase, Code and Completion until\n"
           "                         an Update-mode request; restart-silent and\n"
           "                         restart-after-silent answer them nothing instead) | kill\n"
           "                         (as the request arrives, the flash and log are saved where\n"
           "                         asked and this program is killed hard),\n"
           "                         KIND any|identity|update-mode|erase|code|completion;\n"
           "                         N counts the requests of KIND as sent, resends included;\n"
           "                         replies always leave in the order of their requests\n"
           "                         e.g. \"drop:code#3x6\", \"status:erase#1=255\" or\n"
           "                         \"delay:code#5=1500,delay:code#6=1200,lose:code#7\" or\n"
           "                         \"restart-after:erase#2=500\"\n"
           "  --name NAME            name of the MIDI ports (default \"K4x Emulator\")\n"
         + rawMidi +
           "  --flash-in FILE        start from a flash saved with --flash-out (a device that keeps\n"
           "                         its flash, half-written or not, across a restart; back, it\n"
           "                         is out of update mode until an Update-mode request)\n"
           "  --flash-out FILE       write the 8 MiB flash model to FILE at the end\n"
           "  --log-out FILE         write the requests received to FILE as they come\n"
           "  --help                 show this text\n";
}

namespace
{
[[noreturn]] void killThisProcess()
{
   #if JUCE_WINDOWS
    std::_Exit (137);
   #else
    ::kill (::getpid(), SIGKILL);
    std::_Exit (137);   // (not reached)
   #endif
}
} // namespace

std::shared_ptr<DeviceEmulator> EmulatorCommandLine::makeDevice() const
{
    auto options = device;
    auto made = std::make_shared<const DeviceEmulator*>();
    options.killProcess = [this, made]
    {
        juce::String ignored;   // nothing is left to tell it to
        if (*made != nullptr)
            writeResults (**made, ignored);
        killThisProcess();
    };
    auto result = std::make_shared<DeviceEmulator> (std::move (options));
    *made = result.get();
    return result;
}

bool EmulatorCommandLine::writeResults (const DeviceEmulator& emulator, juce::String& error) const
{
    if (flashOut != juce::File())
    {
        const auto flash = emulator.getFlash();
        if (! flashOut.replaceWithData (flash.data(), flash.size()))
        {
            error = "cannot write " + flashOut.getFullPathName();
            return false;
        }
    }

    if (logOut != juce::File())
    {
        juce::String text;
        for (const auto& r : emulator.getLog())
            text << logLine (r);
        if (! logOut.replaceWithText (text, false, false, "\n"))
        {
            error = "cannot write " + logOut.getFullPathName();
            return false;
        }
    }
    return true;
}

juce::String EmulatorCommandLine::logLine (const DeviceEmulator::Request& r)
{
    return FaultScript::kindName (r.kind) + " 0x" + juce::String::toHexString ((juce::int64) r.address) + " "
         + juce::String ((int) r.length) + " status " + juce::String (r.status) + (r.replyDropped ? " dropped" : "")
         + (r.lost ? " lost" : "") + (r.restarted ? " restarted" : "") + (r.whileGone ? " while restarting" : "") + "\n";
}

void EmulatorCommandLine::appendNewRequests (const DeviceEmulator& emulator, size_t& written) const
{
    if (logOut == juce::File())
        return;
    const auto newRequests = emulator.getLog (written);
    if (newRequests.empty())
        return;
    juce::String text;
    for (const auto& r : newRequests)
        text << logLine (r);
    if (written == 0)
        logOut.replaceWithText (text, false, false, "\n");   // a log of this run only
    else
        logOut.appendText (text, false, false, "\n");
    written += newRequests.size();
}
