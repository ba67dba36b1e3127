// device-emulator: plays the effects processor on virtual MIDI ports, so the
// updater can be tried without the hardware. Runs until Ctrl-C / SIGTERM.
#include "EmulatorCommandLine.h"
#include "ReplyScheduler.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <csignal>
#include <iostream>

namespace
{
std::atomic<bool> stopRequested { false };
void requestStop (int) { stopRequested = true; }

bool systemHasMidiService()
{
   #if JUCE_LINUX
    // Asking JUCE for virtual ports without a sequencer trips assertions and
    // leaks an ALSA client: look first.
    return juce::File ("/dev/snd/seq").exists();
   #else
    return true;
   #endif
}

// The device's end of the cable: requests come in on the virtual input, replies
// go out on the virtual output (or on a second one, for replies scripted to come
// from "another input").
class VirtualDevice : private juce::MidiInputCallback
{
public:
    VirtualDevice (const EmulatorCommandLine& settings)
        : emulator (settings.device), delayMs (settings.replyDelayMs),
          scheduler ([this] (const ReplyScheduler::Outgoing& m) { send (m); })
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
    const DeviceEmulator& getEmulator() const { return emulator; }

private:
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        const auto response = emulator.handle (message);
        scheduler.schedule (response, delayMs + response.delayMs);
    }

    void send (const ReplyScheduler::Outgoing& outgoing)
    {
        (outgoing.fromOtherInput ? otherOutput : output)->sendMessageNow (outgoing.message);
    }

    DeviceEmulator emulator;
    int delayMs;
    std::unique_ptr<juce::MidiOutput> output, otherOutput;
    std::unique_ptr<juce::MidiInput> input;
    ReplyScheduler scheduler;
};
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    EmulatorCommandLine settings;
    juce::String error;
    if (! settings.parse (args, error))
    {
        std::cerr << "device-emulator: " << error << "\n" << EmulatorCommandLine::usage ("device-emulator", 0);
        return 2;
    }
    if (settings.help)
    {
        std::cout << "Plays the K4x effects processor on virtual MIDI ports for the updater.\n"
                  << EmulatorCommandLine::usage ("device-emulator", 0);
        return 0;
    }
    if (! systemHasMidiService())
    {
        std::cerr << "device-emulator: this system has no MIDI service (no ALSA sequencer at /dev/snd/seq); "
                     "load the snd-seq kernel module or run it where there is one.\n";
        return 3;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    std::signal (SIGINT, requestStop);
    std::signal (SIGTERM, requestStop);

    int result = 0;
    {
        VirtualDevice device (settings);
        if (! device.isOpen())
        {
            std::cerr << "device-emulator: cannot create the virtual MIDI ports\n";
            return 3;
        }
        std::cout << "device-emulator: ports \"" << settings.portName << "\" ready; Ctrl-C ends" << std::endl;

        while (! stopRequested)
            juce::Thread::sleep (20);

        if (! settings.writeResults (device.getEmulator(), error))
        {
            std::cerr << "device-emulator: " << error << "\n";
            result = 1;
        }
        std::cout << "device-emulator: " << device.getEmulator().getLog().size() << " requests received" << std::endl;
    }
    return result;
}
