#include "RawMidiPort.h"

#if JUCE_LINUX

#include <alsa/asoundlib.h>
#include <poll.h>

#include <vector>

namespace
{
class AlsaRawMidiPort : public RawMidiPort
{
public:
    ~AlsaRawMidiPort() override
    {
        if (in != nullptr)
            snd_rawmidi_close (in);
        if (out != nullptr)
            snd_rawmidi_close (out);
    }

    bool open (const juce::String& name)
    {
        if (snd_rawmidi_open (&in, &out, name.toRawUTF8(), SND_RAWMIDI_NONBLOCK) < 0)
        {
            in = out = nullptr;
            return false;
        }
        // Reads poll; writes block until the whole reply is in the driver's buffer.
        snd_rawmidi_nonblock (out, 0);

        // The driver drops what does not fit its input buffer (4096 bytes by
        // default, less than one Code packet): give it room for several
        // packets, so the device side never loses bytes while this process is
        // not scheduled.
        snd_rawmidi_params_t* params = nullptr;
        snd_rawmidi_params_alloca (&params);
        if (snd_rawmidi_params_current (in, params) == 0
            && snd_rawmidi_params_set_buffer_size (in, params, 65536) == 0)
            snd_rawmidi_params (in, params);

        fds.resize ((size_t) snd_rawmidi_poll_descriptors_count (in));
        snd_rawmidi_poll_descriptors (in, fds.data(), (unsigned int) fds.size());
        return true;
    }

    int read (juce::uint8* buffer, int size, int timeoutMs) override
    {
        const int ready = poll (fds.data(), (nfds_t) fds.size(), timeoutMs);
        if (ready < 0)
            return errno == EINTR ? 0 : -1;
        if (ready == 0)
            return 0;
        for (const auto& fd : fds)
            if ((fd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
                return -1;   // the device went away
        const auto got = snd_rawmidi_read (in, buffer, (size_t) size);
        if (got == -EAGAIN)
            return 0;
        return got < 0 ? -1 : (int) got;
    }

    bool write (const juce::uint8* data, int size) override
    {
        return snd_rawmidi_write (out, data, (size_t) size) == (ssize_t) size && snd_rawmidi_drain (out) == 0;
    }

private:
    snd_rawmidi_t* in = nullptr;
    snd_rawmidi_t* out = nullptr;
    std::vector<pollfd> fds;
};

// The device gone, ALSA's library would print "DRAIN failed" and the like on
// every call: the emulator says it once itself.
void quiet (const char*, int, const char*, int, const char*, ...) {}
} // namespace

std::unique_ptr<RawMidiPort> RawMidiPort::openAlsa (const juce::String& name)
{
    snd_lib_error_set_handler (quiet);
    auto port = std::make_unique<AlsaRawMidiPort>();
    if (! port->open (name))
        return {};
    return port;
}

#endif
