/*
 * Lists and opens MIDI ports through a backend chosen at compile time. Windows sends every list
 * and open request to one shared WinMmDeviceSystem. Linux takes its lists and inputs from JUCE but
 * its outputs from AlsaSysExOutputPort, and other platforms use JUCE for both, wrapped in the
 * small port classes below. serviceProblem stands apart from these: it probes the Linux sequencer
 * and reports in words why it cannot be used.
 */
#include "JuceMidiDeviceSystem.h"

#include "AlsaSysExOutputPort.h"
#include "WinMmDeviceSystem.h"

#if JUCE_LINUX
 #include <alsa/asoundlib.h>
 #include <unistd.h>
#endif

namespace
{
#if ! JUCE_WINDOWS
// Forwards JUCE's input callback with this port as the source, so the receiver's
// "is this my input?" test works the same for every kind of port.
class JuceInputPort : public MidiInputPort,
                      private juce::MidiInputCallback
{
public:
    static std::unique_ptr<MidiInputPort> open (const juce::String& identifier, MidiInputPort::Callback& receiver)
    {
        // The port has to exist before the device is opened, since it is the callback handed to
        // JUCE. If opening fails, it is destroyed with `input` still null, hence the test in the
        // destructor.
        std::unique_ptr<JuceInputPort> port (new JuceInputPort (receiver));
        port->input = juce::MidiInput::openDevice (identifier, port.get());
        if (port->input == nullptr)
            return {};
        return port;
    }

    ~JuceInputPort() override
    {
        if (input != nullptr)
            input->stop();
    }

    // JUCE opens an input stopped: no message reaches the receiver before this call.
    void start() override { input->start(); }
    void stop() override  { input->stop(); }

private:
    explicit JuceInputPort (MidiInputPort::Callback& r) : receiver (r) {}

    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        receiver.handleIncomingMidiMessage (this, message);
    }

    // Held by reference, so the receiver must outlive the port.
    MidiInputPort::Callback& receiver;
    std::unique_ptr<juce::MidiInput> input;
};
#endif

#if ! JUCE_LINUX && ! JUCE_WINDOWS
class JuceOutputPort : public MidiOutputPort
{
public:
    explicit JuceOutputPort (std::unique_ptr<juce::MidiOutput> o) : output (std::move (o)) {}
    void sendMessageNow (const juce::MidiMessage& message) override { output->sendMessageNow (message); }

private:
    std::unique_ptr<juce::MidiOutput> output;
};
#endif

#if JUCE_WINDOWS
// JUCE's WinMM output waits for the driver without limit: WinMM of our own.
WinMmDeviceSystem& windowsMidi()
{
    // Built on the first call and kept until the program ends, so listing and opening work on the
    // same object.
    static WinMmDeviceSystem system (WinMmApi::system(), PollClock::real(),
                                     [] (const juce::String& line) { juce::Logger::writeToLog (line); });
    return system;
}
#endif

#if JUCE_LINUX
// Does nothing; its parameters are those alsa-lib requires of an error handler. The handler
// applies to the whole process, so other alsa-lib messages are silenced too.
void ignoreAlsaError (const char*, int, const char*, int, const char*, ...) {}
#endif
} // namespace

JuceMidiDeviceSystem::JuceMidiDeviceSystem()
{
   #if JUCE_LINUX
    // Without a sequencer ALSA prints a line on every device scan; the empty
    // device list already says what the user needs to know.
    snd_lib_error_set_handler (ignoreAlsaError);
   #endif
}

juce::Array<juce::MidiDeviceInfo> JuceMidiDeviceSystem::getInputDevices()
{
   #if JUCE_WINDOWS
    return windowsMidi().getInputDevices();
   #else
    return juce::MidiInput::getAvailableDevices();
   #endif
}

juce::Array<juce::MidiDeviceInfo> JuceMidiDeviceSystem::getOutputDevices()
{
   #if JUCE_WINDOWS
    return windowsMidi().getOutputDevices();
   #else
    return juce::MidiOutput::getAvailableDevices();
   #endif
}

std::unique_ptr<MidiInputPort> JuceMidiDeviceSystem::openInput (const juce::String& identifier,
                                                                MidiInputPort::Callback& callback)
{
   #if JUCE_WINDOWS
    return windowsMidi().openInput (identifier, callback);
   #else
    return JuceInputPort::open (identifier, callback);
   #endif
}

std::unique_ptr<MidiOutputPort> JuceMidiDeviceSystem::openOutput (const juce::String& identifier)
{
   #if JUCE_LINUX
    // JUCE's ALSA output loses SysEx longer than a hardware port's buffer; see AlsaSysExOutputPort.
    auto* app = juce::JUCEApplicationBase::getInstance();
    // getInstance() is null when no JUCE application object exists; the sequencer client is then
    // named "JUCE".
    return AlsaSysExOutputPort::open (identifier, app != nullptr ? app->getApplicationName() : juce::String ("JUCE"));
   #elif JUCE_WINDOWS
    return windowsMidi().openOutput (identifier);
   #else
    auto output = juce::MidiOutput::openDevice (identifier);
    if (output == nullptr)
        return {};
    return std::make_unique<JuceOutputPort> (std::move (output));
   #endif
}

// The tests run from the most specific cause to the most general, and the first that fails gives
// the message. An empty string means no problem was found.
juce::String JuceMidiDeviceSystem::serviceProblem()
{
   #if JUCE_LINUX
    const char* device = "/dev/snd/seq";
    if (! juce::File (device).exists())
        return juce::String ("the ALSA sequencer ") + device + " is missing (no sound support, or the snd-seq kernel module is not loaded)";
    if (::access (device, R_OK | W_OK) != 0)
        return juce::String ("the ALSA sequencer ") + device + " is not accessible to this user (on most systems the \"audio\" group may use it)";

    snd_seq_t* seq = nullptr;
    // A trial open, closed again at once. It catches what the file tests cannot, such as having no
    // client number left.
    const int error = snd_seq_open (&seq, "default", SND_SEQ_OPEN_DUPLEX, 0);
    if (error < 0)
        return juce::String ("the ALSA sequencer cannot be opened: ") + snd_strerror (error);
    snd_seq_close (seq);
   #endif
    return {};
}
