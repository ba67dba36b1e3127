#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>

#if JUCE_LINUX

#include <alsa/asoundlib.h>

// The one ALSA sequencer client that carries every output the program opens,
// a port each, for as long as any of them is open.
//
// The kernel has room for 64 programs' clients in all (client numbers 128 to
// 191), whoever opened them: a bench of 32 units on virtual ports beside 32
// emulated devices, a client each, left no room for a 32nd output when each
// output took a client of its own.
class AlsaSequencerClient
{
public:
    // The open client, or a new one named `name`; null when none can be opened.
    static std::shared_ptr<AlsaSequencerClient> get (const juce::String& name);

    ~AlsaSequencerClient();

    // A new output port of this client connected to the sequencer port
    // `client`:`port`, or -1 when it cannot be made. `card` is set to the
    // sound card of the destination, or -1 for a program's port.
    int openPortTo (int client, int port, int& card);
    void deletePort (int port);
    // Sends `event` directly: delivered or dropped at once, never waited on.
    void send (snd_seq_event_t& event);

private:
    explicit AlsaSequencerClient (snd_seq_t*);

    // alsa-lib's handle is not safe to use from several threads at once (a
    // long event is copied into a buffer of the handle's own): every use of
    // `seq` holds `lock`, never for long.
    std::mutex lock;
    snd_seq_t* const seq;
};

#endif
