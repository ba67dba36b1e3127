// Fuzz target: the raw-MIDI path of the emulator and of the Windows build,
// where System Exclusive messages are gathered from reads of any size, and
// each message then goes to the emulated device as a request.
//
// Input: the first byte chooses how the stream is cut into reads (sizes 0 to
// 64, the rest of the input is the stream). Beyond the sanitizers' checks:
// every message is whole (F0, data bytes below 0x80, F7), and however the
// stream is cut, the same messages come out of it in the same order.
#include "emulator/DeviceEmulator.h"
#include "emulator/SysExAssembler.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace
{
using Message = std::vector<juce::uint8>;

std::vector<Message> assemble (const juce::uint8* stream, int size, std::minstd_rand* cuts)
{
    std::vector<Message> messages;
    SysExAssembler assembler ([&messages] (const juce::MidiMessage& m)
                              { messages.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize()); });
    for (int offset = 0; offset < size;)
    {
        const int read = cuts == nullptr ? size : juce::jmin (size - offset, (int) ((*cuts)() % 65));
        assembler.feed (stream + offset, read);
        offset += read;
    }
    return messages;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto fail = [] (const char* what) { std::fprintf (stderr, "SysEx assembly fuzzing: %s\n", what); std::abort(); };
    if (size < 1 || size > 1 << 16)
        return -1;

    std::minstd_rand cuts (data[0] + 1u);
    const auto* stream = data + 1;
    const int streamSize = (int) size - 1;
    const auto inPieces = assemble (stream, streamSize, &cuts);
    if (inPieces != assemble (stream, streamSize, nullptr))
        fail ("the messages depend on how the stream was cut into reads");

    // One device for every run, made fresh again when a run reaches it (its
    // 8 MiB of flash are not allocated again each time).
    static DeviceEmulator device;
    bool fresh = false;
    for (const auto& message : inPieces)
    {
        if (message.size() < 2 || message.front() != 0xF0 || message.back() != 0xF7)
            fail ("a message that is not a whole System Exclusive message");
        for (size_t i = 1; i + 1 < message.size(); ++i)
            if (message[i] >= 0x80)
                fail ("a status byte inside a message");
        if (! fresh)
            device.reset();
        fresh = true;
        device.handle (juce::MidiMessage (message.data(), (int) message.size()));
    }
    return 0;
}
