#pragma once

#include "MidiOutputPort.h"
#include "OutputRoomPacer.h"

#include <memory>

#if JUCE_LINUX

// A MIDI output on Linux that delivers long System Exclusive messages intact to
// hardware ports.
//
// JUCE sends a whole SysEx as one ALSA sequencer event. For a hardware port the
// kernel's snd-seq-midi copies each event into the device's raw MIDI output
// buffer (4096 bytes by default) and silently drops an event that does not fit
// whole ("seq_midi: MIDI output buffer overrun"): a 4,700-byte Code packet never
// reaches a USB MIDI device. This port sends every SysEx as events of at most
// 256 bytes and, for a hardware port, waits before each until the port's output
// buffer has room for it (the "Avail" figure of /proc/asound/cardN/midiD, which
// any user may read). Waiting for room adapts to a device that is slow while it
// writes flash, where a fixed pause would have to guess its speed; it needs no
// root and no module option. Ports of programs (virtual ports) have no such
// buffer and get each message whole, as JUCE sends it. One message waits at
// most 1 s in all, and not at all once the sending thread is asked to exit
// (OutputRoomPacer).
//
// Each is a port of the program's one sequencer client for outputs
// (AlsaSequencerClient), connected to the port the user chose.
class AlsaSysExOutputPort : public MidiOutputPort
{
public:
    // `identifier` is JUCE's "client-port" form; null when it cannot be opened.
    static std::unique_ptr<MidiOutputPort> open (const juce::String& identifier, const juce::String& clientName);

    ~AlsaSysExOutputPort() override;
    void sendMessageNow (const juce::MidiMessage& message) override;

    static constexpr int maxEventBytes = 256;

    // Free space of output substream `port` of sound card `card`'s raw MIDI
    // devices, from /proc; -1 when it cannot be read. `procRoot` is /proc/asound.
    static int readOutputRoom (const juce::File& procRoot, int card, int port);

private:
    struct Sequencer;
    explicit AlsaSysExOutputPort (std::unique_ptr<Sequencer>);
    std::unique_ptr<Sequencer> sequencer;
    OutputRoomPacer pacer;
};

#endif
