#include "AlsaSysExOutputPort.h"

#if JUCE_LINUX

#include "AlsaSequencerClient.h"

#include <alsa/asoundlib.h>


struct AlsaSysExOutputPort::Sequencer
{
    std::shared_ptr<AlsaSequencerClient> client;
    snd_midi_event_t* encoder = nullptr;
    int port = -1;
    int card = -1;         // sound card of the destination, -1 for a program's port
    int cardPort = 0;      // the destination's port number within its card client

    ~Sequencer()
    {
        if (encoder != nullptr)
            snd_midi_event_free (encoder);
        if (port >= 0)
            client->deletePort (port);
    }
};

std::unique_ptr<MidiOutputPort> AlsaSysExOutputPort::open (const juce::String& identifier, const juce::String& clientName)
{
    const auto clientText = identifier.upToFirstOccurrenceOf ("-", false, false);
    const auto portText = identifier.fromFirstOccurrenceOf ("-", false, false);
    if (! clientText.containsOnly ("0123456789") || ! portText.containsOnly ("0123456789")
        || clientText.isEmpty() || portText.isEmpty())
        return {};

    const int destClient = clientText.getIntValue();
    const int destPort = portText.getIntValue();

    auto s = std::make_unique<Sequencer>();
    s->client = AlsaSequencerClient::get (clientName);
    if (s->client == nullptr)
        return {};
    if (snd_midi_event_new (maxEventBytes, &s->encoder) < 0)
    {
        s->encoder = nullptr;
        return {};
    }
    snd_midi_event_no_status (s->encoder, 1);

    const int port = s->client->openPortTo (destClient, destPort, s->card);
    if (port < 0)
        return {};
    s->cardPort = destPort;
    s->port = port;   // from here on the destructor deletes it

    return std::unique_ptr<MidiOutputPort> (new AlsaSysExOutputPort (std::move (s)));
}

AlsaSysExOutputPort::AlsaSysExOutputPort (std::unique_ptr<Sequencer> s)
    : sequencer (std::move (s)),
      pacer ([seq = sequencer.get()] { return readOutputRoom (juce::File ("/proc/asound"), seq->card, seq->cardPort); })
{
}
AlsaSysExOutputPort::~AlsaSysExOutputPort() = default;

void AlsaSysExOutputPort::sendMessageNow (const juce::MidiMessage& message)
{
    auto& client = *sequencer->client;
    const auto send = [&client] (snd_seq_event_t& e) { client.send (e); };
    const auto* data = message.getRawData();
    const int size = message.getRawDataSize();

    snd_seq_event_t event;
    const auto prepare = [&]
    {
        snd_seq_ev_clear (&event);
        snd_seq_ev_set_source (&event, sequencer->port);
        snd_seq_ev_set_subs (&event);
        snd_seq_ev_set_direct (&event);
    };

    // A System Exclusive message, or a piece of one from a paced output (its
    // first byte a data byte): ALSA carries both as SysEx events.
    const bool sysExBytes = size > 0 && (data[0] == 0xF0 || data[0] < 0x80);
    if (! sysExBytes)
    {
        prepare();
        snd_midi_event_reset_encode (sequencer->encoder);
        if (snd_midi_event_encode (sequencer->encoder, data, size, &event) == size
            && event.type != SND_SEQ_EVENT_NONE)
            send (event);
        return;
    }

    // A program's port takes the message as one event, as JUCE sends it: split
    // up, its pieces could overflow the receiving program's event pool.
    const bool hardware = sequencer->card >= 0;   // a program's port has no kernel buffer to overrun
    const int piece = hardware ? maxEventBytes : size;
    pacer.startMessage();
    for (int offset = 0; offset < size; offset += piece)
    {
        const int length = juce::jmin (piece, size - offset);
        if (hardware && ! pacer.waitForRoom (length))
            return;   // the update is being stopped: nothing more goes out
        prepare();
        snd_seq_ev_set_sysex (&event, (unsigned int) length, const_cast<juce::uint8*> (data + offset));
        send (event);
    }
}

int AlsaSysExOutputPort::readOutputRoom (const juce::File& procRoot, int card, int port)
{
    // snd-seq-midi numbers a card's ports over its raw MIDI devices in order,
    // one port per output substream: find the port's "Output" section.
    int outputsSeen = 0;
    const auto cardFolder = procRoot.getChildFile ("card" + juce::String (card));
    for (int device = 0; device < 8; ++device)
    {
        const auto file = cardFolder.getChildFile ("midi" + juce::String (device));
        if (! file.existsAsFile())
            break;

        juce::StringArray lines;
        lines.addLines (file.loadFileAsString());
        bool inSection = false;
        for (const auto& line : lines)
        {
            if (! line.startsWithChar (' ') && line.isNotEmpty())
            {
                inSection = line.startsWith ("Output ") && outputsSeen++ == port;
                continue;
            }
            if (inSection && line.trim().startsWith ("Avail"))
                return line.fromFirstOccurrenceOf (":", false, false).trim().getIntValue();
        }
        if (outputsSeen > port)
            return -1;   // the section is there but the output is not open
    }
    return -1;
}

#endif
