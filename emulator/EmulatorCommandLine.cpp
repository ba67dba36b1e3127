/*
 * Turns the emulator's command line into settings, builds the device from them and writes out what
 * that device did. A run calls parse first, since the other steps read the settings it fills;
 * makeDevice then hands a copy of the device options to a new emulator. While the device plays,
 * appendNewRequests adds its log to the log file bit by bit, and writeResults saves the flash and
 * the whole log at the end. A kill fault takes a shortcut: it calls writeResults from inside the
 * device and then ends the process.
 */
#include "EmulatorCommandLine.h"

#include "EmulatorOption.h"

#include <csignal>
#include <cstdlib>
#if ! JUCE_WINDOWS
 #include <unistd.h>
#endif

// Options take effect one by one as they are read, so after a false return the ones before the bad
// argument have already been applied; use the settings only when this returns true. The check that
// involves two options waits until the loop is over, so --link-buffer may come before or after
// --link-rate.
bool EmulatorCommandLine::parse (const juce::StringArray& args, juce::String& error)
{
    const auto fail = [&error] (const juce::String& message) { error = message; return false; };

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const auto* option = EmulatorOption::find (arg);
        if (option == nullptr)
            return fail ("unknown option " + arg);
        // A known option that has no meaning in this host gets its own message, not the one for an
        // unknown option.
        if (option->standAloneOnly && ! rawMidiOptions)
            return fail (arg + " is the stand-alone device-emulator's; this device answers in the same process");
        if (option->takesValue && i + 1 >= args.size())
            return fail (arg + " needs a value");
        // The value is taken by moving i on, so the loop never reads it as an option: with
        // "--delay 5" at 0 and 1, i becomes 1 here and the loop goes on at 2. Whatever follows is
        // the value, even if it starts with dashes. When apply refuses it, the error text is left
        // to apply.
        if (! option->apply (*this, option->takesValue ? args[++i] : juce::String(), error))
            return false;
    }
    // A buffer is the interface's between a cable and the device: without a
    // cable's rate nothing would ever fill it.
    if (linkBufferBytes > 0 && linkBytesPerSecond == 0)
        return fail ("--link-buffer goes with --link-rate");
    return true;
}

// defaultDelayMs is only printed, it sets nothing. The raw MIDI part depends on withRawMidi alone,
// while parse goes by rawMidiOptions, so a caller has to keep the two in step.
juce::String EmulatorCommandLine::usage (const juce::String& program, int defaultDelayMs, bool withRawMidi)
{
    // Every line within 80 columns: the options in 25, their texts in 55.
    const juce::String rawMidi = withRawMidi ?
           "  --rawmidi DEVICE       answer on this raw MIDI device (e.g. hw:0,0,0, the\n"
           "                         device side of a USB MIDI gadget) instead of virtual\n"
           "                         ports\n"
           "  --reopen               --rawmidi: when the device goes away (cable pulled),\n"
           "                         wait for it to come back, keeping the flash; without\n"
           "                         it the emulator ends (status 4)\n"
           "  --check-flash FILE     no device: say what a flash saved with --flash-out\n"
           "                         holds of each image, a line per region (status 0 when\n"
           "                         every region holds its image, 1 otherwise)\n"
           "  --images FOLDER        with --check-flash: the images (default: the\n"
           "                         program's)\n" : "";
    return "usage: " + program + " [options]\n"
           "  --identity N           family/member code the device reports (default 0x6E;\n"
           "                         0x6D is the other accepted model, anything else an\n"
           "                         unknown device)\n"
           "  --not-in-update-mode   answer the Update-mode request with status 11\n"
           "  --strict               refuse (status 255) any write over flash that is not\n"
           "                         erased, also the resend of a packet already written\n"
           "  --delay MS             delay of every reply in ms (default " + juce::String (defaultDelayMs) + ")\n"
           "  --link-rate RATE       the cable's rate in bytes a second, both ways (\"din\":\n"
           "                         classic DIN MIDI, " + juce::String (dinBytesPerSecond) + "); a request reaches the\n"
           "                         device once its bytes have crossed, a reply once its\n"
           "                         own have; 0: no cable\n"
           "  --link-buffer BYTES    with --link-rate: the interface holds this many bytes\n"
           "                         on their way to the device and drops what comes while\n"
           "                         it is full (a request that loses bytes never\n"
           "                         arrives); 0: no limit\n"
           "  --faults SCRIPT        fault rules ACTION:KIND#N[xCOUNT][=VALUE],\n"
           "                         comma-separated; ACTION drop (the reply) | lose (the\n"
           "                         request) | status | delay | dup (a copy of the\n"
           "                         reply, VALUE ms later) | noise | other-input |\n"
           "                         restart | restart-after (the device loses power\n"
           "                         before or after carrying out the request and is back\n"
           "                         VALUE ms later, default 1000, its flash kept, out of\n"
           "                         update mode: status 11 to Erase, Code and Completion\n"
           "                         until an Update-mode request; restart-silent and\n"
           "                         restart-after-silent answer them nothing instead) |\n"
           "                         kill (as the request arrives, the flash and log are\n"
           "                         saved where asked and this program is killed hard),\n"
           "                         KIND any|identity|update-mode|erase|code|completion;\n"
           "                         N counts the requests of KIND as sent, resends\n"
           "                         included; replies always leave in the order of their\n"
           "                         requests; e.g. \"drop:code#3x6\", \"status:erase#1=255\"\n"
           "                         or \"delay:code#5=1500,delay:code#6=1200,lose:code#7\"\n"
           "                         or \"restart-after:erase#2=500\"\n"
           "  --name NAME            name of the MIDI ports (default \"K4x Emulator\")\n"
         + rawMidi +
           "  --flash-in FILE        start from a flash saved with --flash-out (a device\n"
           "                         that keeps its flash, half-written or not, across a\n"
           "                         restart; back, it is out of update mode until an\n"
           "                         Update-mode request)\n"
           "  --flash-out FILE       write the 8 MiB flash model to FILE at the end\n"
           "  --log-out FILE         write the requests received to FILE as they come\n"
           "  --help                 show this text\n";
}

namespace
{
[[noreturn]] void killThisProcess()
{
   #if JUCE_WINDOWS
    // _Exit runs no destructors or exit handlers, so the end is as abrupt as a kill. 137 is 128 +
    // 9, the status a shell reports for a process ended by SIGKILL.
    std::_Exit (137);
   #else
    ::kill (::getpid(), SIGKILL);
    // Needed all the same: kill is an ordinary function that may return as far as the language
    // knows, and a noreturn function must not.
    std::_Exit (137);   // (not reached)
   #endif
}
} // namespace

// The kill function keeps a pointer to these settings, so they must outlive the device.
std::shared_ptr<DeviceEmulator> EmulatorCommandLine::makeDevice() const
{
    auto options = device;
    // The kill function has to be in the options before the device exists, yet needs the device to
    // save its results. This shared slot bridges the gap: it starts null and is filled once the
    // device is made. It holds a plain pointer because a shared_ptr, kept by a function the device
    // itself owns, would stop the device from ever being freed.
    auto made = std::make_shared<const DeviceEmulator*>();
    options.killProcess = [this, made]
    {
        juce::String ignored;   // nothing is left to tell it to
        if (*made != nullptr)
            writeResults (**made, ignored);
        // Comes last, and whether or not the results could be written: a failed save does not
        // spare the process.
        killThisProcess();
    };
    auto result = std::make_shared<DeviceEmulator> (std::move (options));
    *made = result.get();
    return result;
}

// A path left unset means that file was not asked for. The flash goes first, and if it cannot be
// written the log is not attempted.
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

    // The whole log is written again over what appendNewRequests left, which also brings in
    // requests that came after its last call. With no requests the file ends up empty.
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

// Both log writers use this, so their lines look the same. After the kind, an erase of 4096 bytes
// at 0x10000 answered with 0 reads "0x10000 4096 status 0"; the address has no leading zeros, and
// status -1 means no reply was sent.
juce::String EmulatorCommandLine::logLine (const DeviceEmulator::Request& r)
{
    return FaultScript::kindName (r.kind) + " 0x" + juce::String::toHexString ((juce::int64) r.address) + " "
         + juce::String ((int) r.length) + " status " + juce::String (r.status) + (r.replyDropped ? " dropped" : "")
         + (r.lost ? " lost" : "") + (r.restarted ? " restarted" : "") + (r.whileGone ? " while restarting" : "") + "\n";
}

// The caller keeps `written`, the number of requests already in the file, and starts it at 0. With
// 3 written and 5 in the log, entries 3 and 4 are added and it becomes 5.
void EmulatorCommandLine::appendNewRequests (const DeviceEmulator& emulator, size_t& written) const
{
    if (logOut == juce::File())
        return;
    // Returning early keeps the file untouched while nothing new has come, which matters as this
    // is called every few milliseconds during a run.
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
    // Counts the copy just written, not the device's log as it is now: another thread may have
    // added requests since, and those would be skipped.
    written += newRequests.size();
}
