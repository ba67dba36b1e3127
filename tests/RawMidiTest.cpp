/*
 * Checks how raw MIDI bytes become whole SysEx messages, how a Linux port is parsed and measured,
 * and how an emulated device behaves when its port dies. The assembler cases feed chunks of bytes
 * and compare the payloads handed to a callback. The ALSA cases build only on Linux and use a
 * made-up proc tree, so they need no MIDI hardware. The device case runs a real emulator over a
 * fake port whose failures the test switches on while the device is using it.
 */
#include "emulator/RawMidiDevice.h"
#include "emulator/SysExAssembler.h"
#include "midi/AlsaSysExOutputPort.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST (SysExAssembler, GathersWholeMessagesFromAnyReads)
{
    using Bytes = std::vector<juce::uint8>;
    // Each inner vector of reads goes to one feed call. The expected messages hold payloads only,
    // without the F0 and F7 that frame them.
    struct Case { const char* what; std::vector<Bytes> reads; std::vector<Bytes> messages; };
    // In the real-time case F8 and FE are dropped without ending the message, leaving 52 00. A
    // status byte such as 90 does end it: 01 02 is discarded, and the later F7 then has nothing to
    // close. F0 directly followed by F7 still counts as a message, with an empty payload.
    const Case cases[] = {
        { "one read",                  { { 0xF0, 0x52, 0x00, 0x6E, 0x01, 0xF7 } },        { { 0x52, 0x00, 0x6E, 0x01 } } },
        { "split over reads",          { { 0xF0, 0x52 }, { 0x00 }, { 0x6E, 0x01, 0xF7 } }, { { 0x52, 0x00, 0x6E, 0x01 } } },
        { "real-time byte inside",     { { 0xF0, 0x52, 0xF8, 0x00, 0xFE, 0xF7 } },        { { 0x52, 0x00 } } },
        { "two in one read",           { { 0xF0, 0x01, 0xF7, 0x90, 0x40, 0x40, 0xF0, 0x02, 0xF7 } }, { { 0x01 }, { 0x02 } } },
        { "abandoned by a status byte", { { 0xF0, 0x01, 0x02, 0x90, 0x40, 0x40, 0xF7 } },  {} },
        { "restarted by F0",           { { 0xF0, 0x01, 0xF0, 0x02, 0xF7 } },              { { 0x02 } } },
        { "stray F7 and data",         { { 0x01, 0xF7, 0x02 } },                          {} },
        { "empty message",             { { 0xF0, 0xF7, 0xF0, 0x03, 0xF7 } },              { {}, { 0x03 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<Bytes> seen;
        // A failed assertion here leaves only the lambda, so that message is not recorded and the
        // comparison after the reads can fail as well.
        SysExAssembler assembler ([&] (const juce::MidiMessage& m)
        {
            ASSERT_TRUE (m.isSysEx());
            seen.emplace_back (m.getSysExData(), m.getSysExData() + m.getSysExDataSize());
        });
        // One assembler takes all the reads of a case, since a message may begin in one and end in
        // another; the next case starts with a fresh one.
        for (const auto& read : c.reads)
            assembler.feed (read.data(), (int) read.size());
        EXPECT_EQ (seen, c.messages);
    }
}

#if JUCE_LINUX
// The free space of a hardware port's output buffer, as the kernel shows it in
// /proc/asound/cardN/midiD; sections appear in full only while a port is open.
TEST (AlsaSysExOutputPort, ReadsTheOutputRoomOfTheRightSubstream)
{
    test::TempFolder proc;
    proc.file ("card1").createDirectory();
    // Output 1 has no Avail line, but the Input 0 section after it does. A search running on past
    // its own section would return 0 instead of -1.
    proc.file ("card1/midi0").replaceWithText ("Rig MIDI Gadget\n\n"
        "Output 0\n  Tx bytes     : 9400\n  Owner PID    : 311\n  Mode         : native\n"
        "  Buffer size  : 4096\n  Avail        : 3584\n"
        "Output 1\n  Tx bytes     : 0\n"
        "Input 0\n  Rx bytes     : 7\n  Owner PID    : 311\n  Buffer size  : 4096\n  Avail        : 0\n");
    // Ports are counted across the devices of a card: midi0 has outputs 0 and 1, so port 2 is
    // Output 0 here.
    proc.file ("card1/midi1").replaceWithText ("Second device\n\nOutput 0\n  Tx bytes     : 0\n  Owner PID    : 1\n  Buffer size  : 4096\n  Avail        : 4096\n");

    struct Case { int card, port, room; };
    for (const auto& c : { Case { 1, 0, 3584 },   // open output
                           Case { 1, 1, -1 },     // closed output: no figure, not the input's
                           Case { 1, 2, 4096 },   // first output of the second device
                           Case { 1, 3, -1 },     // no such output
                           Case { 2, 0, -1 } })   // no such card
        EXPECT_EQ (AlsaSysExOutputPort::readOutputRoom (proc.get(), c.card, c.port), c.room) << c.card << ":" << c.port;
}

TEST (AlsaSysExOutputPort, BadIdentifiersDoNotOpen)
{
    // Each string lacks a number on at least one side of the dash, or has no dash at all.
    for (const char* identifier : { "", "abc", "20", "20-", "-1", "x-y" })
        EXPECT_EQ (AlsaSysExOutputPort::open (identifier, "test"), nullptr) << identifier;
}
#endif

// The emulated device behind a raw MIDI port that goes away the way ALSA's do
// (a read or a write fails once the USB cable is pulled): it stops, says so,
// and does not keep calling the dead port.
TEST (RawMidiDevice, StopsWhenItsPortGoesAway)
{
    struct FakePort : RawMidiPort
    {
        // Guards the two byte vectors, which the test and the device both touch. The atomics below
        // are used without it.
        std::mutex lock;
        std::vector<juce::uint8> toRead, written;
        std::atomic<bool> readFails { false }, writeFails { false };
        std::atomic<int> readsAfterFailure { 0 };

        // Returns -1 for a dead port, 0 when nothing has arrived, and otherwise the number of
        // bytes copied.
        int read (juce::uint8* buffer, int size, int timeoutMs) override
        {
            if (readFails)
            {
                ++readsAfterFailure;
                return -1;
            }
            const std::lock_guard<std::mutex> guard (lock);
            if (toRead.empty())
            {
                juce::Thread::sleep (juce::jmin (timeoutMs, 5));
                return 0;
            }
            // Takes no more than the caller's buffer holds; the rest stays queued for the next
            // read.
            const int n = juce::jmin (size, (int) toRead.size());
            std::copy_n (toRead.begin(), n, buffer);
            toRead.erase (toRead.begin(), toRead.begin() + n);
            return n;
        }

        bool write (const juce::uint8* data, int size) override
        {
            if (writeFails)
                return false;
            const std::lock_guard<std::mutex> guard (lock);
            written.insert (written.end(), data, data + size);
            return true;
        }
    };
    const juce::uint8 identityRequest[] = { 0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7 };

    for (const bool failOnRead : { true, false })
    {
        SCOPED_TRACE (failOnRead ? "read fails" : "write fails");
        DeviceEmulator emulator;
        auto port = std::make_unique<FakePort>();
        // Taken before the move, which leaves the unique_ptr empty while the object itself stays
        // where it is.
        auto& fake = *port;
        RawMidiDevice device (std::move (port), emulator, 0);

        // Working: a request in, its reply out.
        {
            const std::lock_guard<std::mutex> guard (fake.lock);
            fake.toRead.assign (std::begin (identityRequest), std::end (identityRequest));
        }
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { const std::lock_guard<std::mutex> g (fake.lock); return ! fake.written.empty(); }));
        EXPECT_FALSE (device.isGone());

        // The cable is pulled.
        (failOnRead ? fake.readFails : fake.writeFails) = true;
        // A failing write shows only when the device has something to send, so a second request is
        // queued to provoke a reply.
        if (! failOnRead)
        {
            const std::lock_guard<std::mutex> guard (fake.lock);
            fake.toRead.assign (std::begin (identityRequest), std::end (identityRequest));
        }
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return device.isGone(); }));
        // In the write case reads have worked until now; from here on they are counted too, so the
        // limit below covers both cases.
        fake.readFails = true;
        juce::Thread::sleep (200);
        EXPECT_LE (fake.readsAfterFailure.load(), 1) << "no spinning on a dead port";
        // The second request of the write case reaches the emulator before its reply fails to go
        // out, hence two log entries instead of one.
        EXPECT_EQ (emulator.getLog().size(), failOnRead ? 1u : 2u);
    }
}
