#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// A raw MIDI port as the emulated device uses it: bytes in, bytes out, and a
// way to tell that the port has gone (a USB cable pulled, a gadget unbound).
class RawMidiPort
{
public:
    virtual ~RawMidiPort() = default;

    // Waits up to `timeoutMs` for bytes: the number read, 0 when none came, or
    // a negative number when the port has gone.
    virtual int read (juce::uint8* buffer, int size, int timeoutMs) = 0;

    // Writes all bytes; false when the port has gone.
    virtual bool write (const juce::uint8* data, int size) = 0;

#if JUCE_LINUX
    // An ALSA raw MIDI device such as "hw:1,0,0" or "hw:RigGadget,0,0"; null
    // when it cannot be opened.
    static std::unique_ptr<RawMidiPort> openAlsa (const juce::String& name);
#endif
};
