/*
 * Opens a single ALSA sequencer handle on demand, shares it among its holders by reference count,
 * and makes, feeds and deletes ports on it. The number openPortTo returns is the one deletePort
 * takes. A holder must delete its port before letting go of the client, because the last release
 * closes the handle.
 */
#include "AlsaSequencerClient.h"

#if JUCE_LINUX

std::shared_ptr<AlsaSequencerClient> AlsaSequencerClient::get (const juce::String& name)
{
    static std::mutex creation;
    // Weak, so that this static does not keep the client open. While one is open `name` is
    // ignored; after the last release the next call opens a new one.
    static std::weak_ptr<AlsaSequencerClient> current;

    const std::lock_guard<std::mutex> guard (creation);
    if (auto client = current.lock())
        return client;

    snd_seq_t* seq = nullptr;
    if (snd_seq_open (&seq, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0)
        return {};
    snd_seq_set_client_name (seq, name.toRawUTF8());
    std::shared_ptr<AlsaSequencerClient> client (new AlsaSequencerClient (seq));
    current = client;
    return client;
}

AlsaSequencerClient::AlsaSequencerClient (snd_seq_t* s) : seq (s) {}

AlsaSequencerClient::~AlsaSequencerClient()
{
    snd_seq_close (seq);
}

int AlsaSequencerClient::openPortTo (int client, int port, int& card)
{
    const std::lock_guard<std::mutex> guard (lock);
    const int own = snd_seq_create_simple_port (seq, "out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                                SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (own < 0)
        return -1;
    if (snd_seq_connect_to (seq, own, client, port) < 0)
    {
        // Without this, each failed connection would leave an unused port on the shared client.
        snd_seq_delete_simple_port (seq, own);
        return -1;
    }
    snd_seq_client_info_t* info = nullptr;
    snd_seq_client_info_alloca (&info);
    card = snd_seq_get_any_client_info (seq, client, info) == 0 ? snd_seq_client_info_get_card (info) : -1;
    return own;
}

void AlsaSequencerClient::deletePort (int port)
{
    const std::lock_guard<std::mutex> guard (lock);
    snd_seq_delete_simple_port (seq, port);
}

void AlsaSequencerClient::send (snd_seq_event_t& event)
{
    const std::lock_guard<std::mutex> guard (lock);
    snd_seq_event_output_direct (seq, &event);
}

#endif
