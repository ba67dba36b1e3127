#include "AlsaSequencerClient.h"

#if JUCE_LINUX

std::shared_ptr<AlsaSequencerClient> AlsaSequencerClient::get (const juce::String& name)
{
    static std::mutex creation;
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

#endif
