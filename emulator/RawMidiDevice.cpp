#include "RawMidiDevice.h"

#if JUCE_LINUX

#include <alsa/asoundlib.h>
#include <poll.h>

struct RawMidiDevice::Handles
{
    snd_rawmidi_t* in = nullptr;
    snd_rawmidi_t* out = nullptr;

    ~Handles()
    {
        if (in != nullptr)
            snd_rawmidi_close (in);
        if (out != nullptr)
            snd_rawmidi_close (out);
    }
};

std::unique_ptr<RawMidiDevice> RawMidiDevice::open (const juce::String& name, DeviceEmulator& emulator, int replyDelayMs)
{
    auto handles = std::make_unique<Handles>();
    if (snd_rawmidi_open (&handles->in, &handles->out, name.toRawUTF8(), SND_RAWMIDI_NONBLOCK) < 0)
    {
        handles->in = handles->out = nullptr;
        return {};
    }
    // Reads poll; writes block until the whole reply is in the driver's buffer.
    snd_rawmidi_nonblock (handles->out, 0);

    // The driver drops what does not fit its input buffer (4096 bytes by
    // default, less than one Code packet): give it room for several packets, so
    // the device side never loses bytes while this process is not scheduled.
    snd_rawmidi_params_t* params = nullptr;
    snd_rawmidi_params_alloca (&params);
    if (snd_rawmidi_params_current (handles->in, params) == 0
        && snd_rawmidi_params_set_buffer_size (handles->in, params, 65536) == 0)
        snd_rawmidi_params (handles->in, params);
    return std::unique_ptr<RawMidiDevice> (new RawMidiDevice (std::move (handles), emulator, replyDelayMs));
}

RawMidiDevice::RawMidiDevice (std::unique_ptr<Handles> h, DeviceEmulator& e, int replyDelayMs)
    : handles (std::move (h)), emulator (e), delayMs (replyDelayMs),
      assembler ([this] (const juce::MidiMessage& request)
      {
          const auto response = emulator.handle (request);
          scheduler->schedule (response, delayMs + response.delayMs);
      })
{
    scheduler = std::make_unique<ReplyScheduler> ([this] (const ReplyScheduler::Outgoing& outgoing)
    {
        // A raw port has no "other input": such replies are not sent at all.
        if (outgoing.fromOtherInput)
            return;
        snd_rawmidi_write (handles->out, outgoing.message.getRawData(), (size_t) outgoing.message.getRawDataSize());
        snd_rawmidi_drain (handles->out);
    });
    reader = std::thread ([this] { readLoop(); });
}

RawMidiDevice::~RawMidiDevice()
{
    stopping = true;
    reader.join();
    scheduler.reset();
}

void RawMidiDevice::readLoop()
{
    const int count = snd_rawmidi_poll_descriptors_count (handles->in);
    std::vector<pollfd> fds ((size_t) count);
    snd_rawmidi_poll_descriptors (handles->in, fds.data(), (unsigned int) count);

    juce::uint8 buffer[4096];
    while (! stopping)
    {
        if (poll (fds.data(), (nfds_t) count, 100) <= 0)
            continue;
        const auto got = snd_rawmidi_read (handles->in, buffer, sizeof (buffer));
        if (got > 0)
            assembler.feed (buffer, (int) got);
    }
}

#endif
