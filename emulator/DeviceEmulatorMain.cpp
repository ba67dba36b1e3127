// device-emulator: plays the effects processor on virtual MIDI ports, so the
// updater can be tried without the hardware. Runs until Ctrl-C / SIGTERM.
#include "EmulatorCommandLine.h"
#include "FlashCheck.h"
#include "RawMidiDevice.h"
#include "ReplyScheduler.h"
#include "../resources/ResourceFolder.h"
#include "../system/ApplicationStart.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <csignal>
#include <iostream>
#include <utility>

namespace
{
std::atomic<bool> stopRequested { false };
void requestStop (int) { stopRequested = true; }

bool systemHasMidiService (bool rawMidi)
{
   #if JUCE_LINUX
    // Asking JUCE for virtual ports without a sequencer trips assertions and
    // leaks an ALSA client: look first.
    return juce::File (rawMidi ? "/dev/snd" : "/dev/snd/seq").exists();
   #else
    return ! rawMidi;
   #endif
}

// The device's end of the cable: requests come in on the virtual input, replies
// go out on the virtual output (or on a second one, for replies scripted to come
// from "another input").
class VirtualDevice : private juce::MidiInputCallback
{
public:
    VirtualDevice (DeviceEmulator& e, const EmulatorCommandLine& settings)
        : emulator (e), delayMs (settings.replyDelayMs),
          scheduler ([this] (const ReplyScheduler::Outgoing& m) { send (m); },
                     EmulatedCable (settings.linkBytesPerSecond, settings.linkBufferBytes))
    {
        output = juce::MidiOutput::createNewDevice (settings.portName);
        otherOutput = juce::MidiOutput::createNewDevice (settings.portName + " (other)");
        input = juce::MidiInput::createNewDevice (settings.portName, this);
        if (input != nullptr)
            input->start();
    }

    ~VirtualDevice() override
    {
        if (input != nullptr)
            input->stop();
    }

    bool isOpen() const { return input != nullptr && output != nullptr && otherOutput != nullptr; }

private:
    // The bytes of a System Exclusive message cross the cable (and the
    // interface's buffer) as they come, not all at once when the message is
    // whole: a paced sender's pieces come one by one. JUCE tells of a message
    // still coming with the bytes so far.
    void handlePartialSysexMessage (juce::MidiInput*, const juce::uint8*, int bytesSoFar, double) override
    {
        crossing (bytesSoFar - sysExBytesSoFar);
        sysExBytesSoFar = bytesSoFar;
    }

    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        crossing (message.getRawDataSize() - (message.isSysEx() ? sysExBytesSoFar : 0));
        const auto response = emulator.handle (message, ! std::exchange (bytesDropped, false), lastArrivedMs);
        sysExBytesSoFar = 0;
        scheduler.schedule (response, lastArrivedMs, delayMs + response.delayMs);
    }

    void crossing (int bytes)
    {
        if (bytes <= 0)
            return;
        bool dropped = false;
        lastArrivedMs = scheduler.requestArrives (bytes, &dropped);
        bytesDropped = bytesDropped || dropped;
    }

    void send (const ReplyScheduler::Outgoing& outgoing)
    {
        (outgoing.fromOtherInput ? otherOutput : output)->sendMessageNow (outgoing.message);
    }

    DeviceEmulator& emulator;
    int delayMs;
    int sysExBytesSoFar = 0;     // of the message still coming
    bool bytesDropped = false;   // by the interface, of the message coming
    double lastArrivedMs = 0;    // when its last byte so far reached the device
    std::unique_ptr<juce::MidiOutput> output, otherOutput;
    std::unique_ptr<juce::MidiInput> input;
    ReplyScheduler scheduler;
};
// --check-flash: a line per region of what the saved flash holds.
int checkFlash (const EmulatorCommandLine& settings)
{
    juce::MemoryBlock saved;
    if (! settings.checkFlash.loadFileAsData (saved))
    {
        std::cerr << "device-emulator: cannot read " << settings.checkFlash.getFullPathName() << "\n";
        return 2;
    }
    const auto* bytes = static_cast<const std::uint8_t*> (saved.getData());
    const std::vector<std::uint8_t> flash (bytes, bytes + saved.getSize());
    const auto images = settings.images != juce::File() ? settings.images : ResourceFolder::applicationFolder();
    const auto regions = FlashCheck::check (flash, images);
    for (const auto& region : regions)
        std::cout << region.line() << "\n";
    return FlashCheck::allHoldTheirImages (regions) ? 0 : 1;
}

// The exit statuses (--check-flash's are its own).
enum Status
{
    ok = 0,
    resultsNotWritten = 1,
    usageError = 2,
    noDevice = 3,         // no MIDI service, or the device or ports would not open
    deviceWentAway = 4,   // without --reopen
};

juce::StringArray argumentsOf (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (ApplicationStart::fromArgv (argv[i]));
    return args;
}

int showUsageError (const juce::String& error)
{
    std::cerr << "device-emulator: " << error << "\n" << EmulatorCommandLine::usage ("device-emulator", 0);
    return usageError;
}

int showHelp()
{
    std::cout << "Plays the K4x effects processor on virtual MIDI ports for the updater.\n"
              << EmulatorCommandLine::usage ("device-emulator", 0);
    return ok;
}

int showNoMidiService()
{
    std::cerr << "device-emulator: this system has no MIDI service (no ALSA sequencer at /dev/snd/seq); "
                 "load the snd-seq kernel module or run it where there is one.\n";
    return noDevice;
}

// A moment of the run: the requests received meanwhile go to the request log.
void followRequests (const EmulatorCommandLine& settings, const DeviceEmulator& emulator, size_t& requestsLogged)
{
    juce::Thread::sleep (20);
    settings.appendNewRequests (emulator, requestsLogged);
}

// Until Ctrl-C / SIGTERM; noDevice when the ports cannot be made.
int playOnVirtualPorts (const EmulatorCommandLine& settings, DeviceEmulator& emulator)
{
    VirtualDevice virtualDevice (emulator, settings);
    if (! virtualDevice.isOpen())
    {
        std::cerr << "device-emulator: cannot create the virtual MIDI ports\n";
        return noDevice;
    }
    std::cout << "device-emulator: ports \"" << settings.portName << "\" ready; Ctrl-C ends" << std::endl;
    size_t requestsLogged = 0;
    while (! stopRequested)
        followRequests (settings, emulator, requestsLogged);
    return ok;
}

#if JUCE_LINUX
std::unique_ptr<RawMidiDevice> openRawMidi (const EmulatorCommandLine& settings, DeviceEmulator& emulator)
{
    auto port = RawMidiPort::openAlsa (settings.rawMidiDevice);
    if (port == nullptr)
        return nullptr;
    return std::make_unique<RawMidiDevice> (std::move (port), emulator, settings.replyDelayMs,
                                            EmulatedCable (settings.linkBytesPerSecond, settings.linkBufferBytes));
}

// --reopen: the device back, or nothing when a stop was asked for first.
std::unique_ptr<RawMidiDevice> waitForRawMidi (const EmulatorCommandLine& settings, DeviceEmulator& emulator)
{
    while (! stopRequested)
    {
        if (auto device = openRawMidi (settings, emulator))
            return device;
        juce::Thread::sleep (200);
    }
    return nullptr;
}

// Until Ctrl-C / SIGTERM, or until the device goes away without --reopen
// (deviceWentAway); noDevice when it cannot be opened.
int playOnRawMidi (const EmulatorCommandLine& settings, DeviceEmulator& emulator)
{
    auto rawDevice = openRawMidi (settings, emulator);
    if (rawDevice == nullptr)
    {
        std::cerr << "device-emulator: cannot open raw MIDI device " << settings.rawMidiDevice << "\n";
        return noDevice;
    }
    std::cout << "device-emulator: raw MIDI device " << settings.rawMidiDevice << " ready; Ctrl-C ends" << std::endl;
    size_t requestsLogged = 0;
    while (! stopRequested)
    {
        followRequests (settings, emulator, requestsLogged);
        if (rawDevice == nullptr || ! rawDevice->isGone())
            continue;
        rawDevice.reset();
        std::cout << "device-emulator: raw MIDI device " << settings.rawMidiDevice << " went away"
                  << (settings.reopen ? "; waiting for it to come back" : "") << std::endl;
        if (! settings.reopen)
            return deviceWentAway;
        rawDevice = waitForRawMidi (settings, emulator);
        if (rawDevice != nullptr)
            std::cout << "device-emulator: raw MIDI device " << settings.rawMidiDevice << " is back" << std::endl;
    }
    return ok;
}
#endif

// The device on the raw MIDI device or the virtual ports, closed when it returns.
int play (const EmulatorCommandLine& settings, DeviceEmulator& emulator)
{
   #if JUCE_LINUX
    if (settings.rawMidiDevice.isNotEmpty())
        return playOnRawMidi (settings, emulator);
   #endif
    return playOnVirtualPorts (settings, emulator);
}

// The flash model and the request log written where asked, and the count of
// requests said; `status` unless a write failed.
int finish (const EmulatorCommandLine& settings, const DeviceEmulator& emulator, int status)
{
    juce::String error;
    if (! settings.writeResults (emulator, error))
    {
        std::cerr << "device-emulator: " << error << "\n";
        status = resultsNotWritten;
    }
    std::cout << "device-emulator: " << emulator.getLog().size() << " requests received" << std::endl;
    return status;
}
} // namespace

int main (int argc, char* argv[])
{
    EmulatorCommandLine settings;
    juce::String error;
    if (! settings.parse (argumentsOf (argc, argv), error))
        return showUsageError (error);
    if (settings.help)
        return showHelp();
    if (settings.checkFlash != juce::File())
        return checkFlash (settings);
    if (! systemHasMidiService (settings.rawMidiDevice.isNotEmpty()))
        return showNoMidiService();

    juce::ScopedJuceInitialiser_GUI juce;
    std::signal (SIGINT, requestStop);
    std::signal (SIGTERM, requestStop);

    const auto device = settings.makeDevice();
    const int status = play (settings, *device);
    if (status == noDevice)
        return status;   // nothing was played: no results
    return finish (settings, *device, status);
}
