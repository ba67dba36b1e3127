/*
 * Checks the byte-level encoding of the device's SysEx messages at three levels: packing 8-bit
 * data into 7-bit bytes, the CRC and 7-bit number groups, and whole requests built from them.
 * Fixed examples pin exact bytes, while seeded random data goes through the builders and back
 * through the emulator's unpacker. The request builders write only the payload into a caller's
 * buffer and return its length; the F0 and F7 around it come from JUCE's createSysExMessage.
 * Offsets used in the random test are therefore one less than in the wire examples.
 */
#include "codec/SysExCodec.h"
#include "codec/SysExRequests.h"
#include "emulator/DeviceEmulator.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace
{
using Bytes = std::vector<unsigned char>;

// Blank tokens are skipped, so an empty text gives no bytes; each token keeps only its low 8 bits.
Bytes hex (const char* text)
{
    Bytes bytes;
    for (const auto& token : juce::StringArray::fromTokens (text, " ", ""))
        if (token.isNotEmpty())
            bytes.push_back ((unsigned char) token.getHexValue32());
    return bytes;
}

// The terminating zero is left out: "123456789" gives nine bytes.
Bytes ascii (const char* text) { return Bytes (text, text + std::strlen (text)); }

// Takes one draw per byte from the caller's generator, so adding or reordering cases changes the
// data of those after them, while a fixed seed keeps runs repeatable.
Bytes randomBytes (std::mt19937& rng, size_t count)
{
    Bytes bytes (count);
    for (auto& b : bytes)
        b = (unsigned char) rng();
    return bytes;
}

Bytes pack (const Bytes& data)
{
    // Room for one extra byte per group of up to seven: 8 bytes need 10, and 8 + 1 + 1 = 10. The
    // filler has its top bit set, so a counted but unwritten byte fails the tests' below-0x80
    // checks.
    Bytes out (data.size() + data.size() / 7 + 1, 0xEE);
    out.resize ((size_t) Convert87 (out.data(), data.data(), (int) data.size()));
    return out;
}
} // namespace

TEST (Convert87, WorkedExamples)
{
    struct Case { Bytes input, packed; };
    // Each group starts with a byte holding the top bits of the next seven, the first one's in bit
    // 6. For 80 01 FF, bits 6 and 4 are set, giving 50, then 00 01 7F. A short last group keeps
    // the same bit positions, so 80 alone gives 40 00.
    const Case cases[] = {
        { {},                                         {} },
        { hex ("80"),                                 hex ("40 00") },
        { hex ("80 01 FF"),                           hex ("50 00 01 7F") },
        { hex ("FF FF FF FF FF FF FF"),               hex ("7F 7F 7F 7F 7F 7F 7F 7F") },
        { hex ("12 34 56 78 9A BC DE F0"),            hex ("07 12 34 56 78 1A 3C 5E 40 70") },
        { hex ("00 00 00 00 00 00 80"),               hex ("01 00 00 00 00 00 00 00") },
    };
    for (const auto& c : cases)
        EXPECT_EQ (pack (c.input), c.packed);
}

TEST (Convert87, NonPositiveCountWritesNothing)
{
    unsigned char out[4] = { 0xEE, 0xEE, 0xEE, 0xEE };
    const unsigned char in[] = { 0x80 };
    EXPECT_EQ (Convert87 (out, in, 0), 0);
    EXPECT_EQ (Convert87 (out, in, -5), 0);
    // A started group would have overwritten this byte with its top bits, 40 for this input.
    EXPECT_EQ (out[0], 0xEE);
}

TEST (Convert87, RoundTripsThroughTheDeviceUnpacker)
{
    std::mt19937 rng (87);
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 20; ++n)
        lengths.push_back (n);
    // 4095 is exactly 585 groups; 4096 leaves one byte in a group of its own.
    lengths.insert (lengths.end(), { 4095, 4096 });

    for (auto length : lengths)
    {
        SCOPED_TRACE (length);
        const auto data = randomBytes (rng, length);
        const auto packed = pack (data);
        ASSERT_EQ (packed.size(), length + (length + 6) / 7);
        for (auto b : packed)
            ASSERT_LT (b, 0x80);

        // Spare room beyond the expected length; the returned count then sets the size, so a wrong
        // count fails the comparison as well as wrong bytes.
        Bytes unpacked (length + 7);
        unpacked.resize ((size_t) DeviceEmulator::unpack87 (unpacked.data(), packed.data(), (int) packed.size()));
        EXPECT_EQ (unpacked, data);
    }
}

TEST (CalcCrc32, CheckValuesAndTable)
{
    const auto digits = ascii ("123456789");
    // The complement of the usual CRC-32 check value 0xCBF43926: the final inversion is not
    // applied. That is also why no bytes give 0xFFFFFFFF, not 0.
    EXPECT_EQ (CalcCrc32 (digits.data(), 9), 0x340BC6D9u);
    EXPECT_EQ (CalcCrc32 (nullptr, 0), 0xFFFFFFFFu);
    EXPECT_EQ (CRC32_table[0], 0u);
    EXPECT_EQ (CRC32_table[1], 0x77073096u);
    EXPECT_EQ (CRC32_table[255], 0x2D02EF8Du);
}

TEST (CalcCrc32, IsTheComplementOfZlibCrc32)
{
    std::mt19937 rng (32);
    for (size_t length : { 1, 2, 7, 100, 4096, 65537 })
    {
        const auto data = randomBytes (rng, length);
        const auto zlibCrc = (std::uint32_t) crc32 (0, data.data(), (uInt) data.size());
        EXPECT_EQ (CalcCrc32 (data.data(), (int) data.size()), ~zlibCrc) << length;
    }
}

TEST (SevenBitGroups, LeastSignificantFirst)
{
    struct Case { std::uint32_t value; Bytes groups; };
    // 0x5B000 splits into 00, then 60 (bits 7 to 13), then 16 (bits 14 to 20). Four groups carry
    // 28 bits, so the fifth holds only the top four and is at most 0F.
    const Case cases[] = {
        { 0x5B000,     hex ("00 60 16 00 00") },
        { 0xBE000,     hex ("00 40 2F 00 00") },
        { 0xFFFFFFFF,  hex ("7F 7F 7F 7F 0F") },
        { 0x340BC6D9,  hex ("59 0D 2F 20 03") },
        { 0,           hex ("00 00 00 00 00") },
    };
    for (const auto& c : cases)
    {
        Bytes out (5);
        EXPECT_EQ (writeSevenBitGroups (out.data(), c.value), out.data() + 5);
        EXPECT_EQ (out, c.groups);
        EXPECT_EQ (readSevenBitGroups (out.data()), c.value);
    }
}

TEST (Requests, WorkedExamples)
{
    const auto digits = ascii ("123456789");
    const auto highBits = hex ("80 01 FF");

    struct Case { const char* what; std::function<int (unsigned char*)> build; Bytes wire; };
    // A code packet on the wire is F0, a four-byte header ending in the command 02, five address
    // groups, two length groups, the packed data, five CRC groups and F7. The length counts the
    // data before packing: 09 00 for nine bytes that pack into eleven.
    const Case cases[] = {
        { "code packet, 0x6D, 0x23000, \"123456789\"",
          [&] (unsigned char* b) { return SysExRequests::buildCodePacket (b, 0x6D, 0x23000, 9, digits.data()); },
          hex ("F0 52 00 6D 02 00 60 08 00 00 09 00 00 31 32 33 34 35 36 37 00 38 39 59 0D 2F 20 03 F7") },
        { "code packet, 0x6E, 0x5B000, 80 01 FF",
          [&] (unsigned char* b) { return SysExRequests::buildCodePacket (b, 0x6E, 0x5B000, 3, highBits.data()); },
          hex ("F0 52 00 6E 02 00 60 16 00 00 03 00 50 00 01 7F 21 47 4B 2C 0D F7") },
        { "erase of Main",
          [] (unsigned char* b) { return SysExRequests::buildRomErase (b, 0x6E, 0x5B000, 0xBE000); },
          hex ("F0 52 00 6E 0A 00 60 16 00 00 00 40 2F 00 00 F7") },
        { "update mode",
          [] (unsigned char* b) { return SysExRequests::buildShortRequest (b, exd_versionup, 0x6E); },
          hex ("F0 52 00 6E 01 F7") },
        { "completion, only the low 8 bits of the id",
          [] (unsigned char* b) { return SysExRequests::buildShortRequest (b, exd_processed, 0x16E); },
          hex ("F0 52 00 6E 04 F7") },
        { "identity request, the template itself",
          [] (unsigned char* b) { std::memcpy (b, exd_id, sizeof (exd_id)); return (int) sizeof (exd_id); },
          hex ("F0 7E 00 06 01 F7") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The filler makes any payload byte a builder skips show up as EE in the compared message.
        Bytes buffer (65536, 0xEE);
        const int length = c.build (buffer.data());
        const auto message = juce::MidiMessage::createSysExMessage (buffer.data(), length);
        EXPECT_EQ (Bytes (message.getRawData(), message.getRawData() + message.getRawDataSize()), c.wire);
    }
}

TEST (Requests, CodePacketLengths)
{
    Bytes buffer (65536);
    std::mt19937 rng (16);

    struct Case { int dataLength, payloadLength; };
    // The payload is 16 fixed bytes plus the packed data: 4096 bytes pack into 4096 + 586 = 4682,
    // giving 4698. Framing adds two more.
    for (const auto& c : { Case { 0, 16 }, Case { 7, 24 }, Case { 4095, 4696 }, Case { 4096, 4698 } })
    {
        const auto data = randomBytes (rng, (size_t) c.dataLength);
        const int length = SysExRequests::buildCodePacket (buffer.data(), 0x6E, 0x1DD000, c.dataLength, data.data());
        EXPECT_EQ (length, c.payloadLength) << c.dataLength;
        EXPECT_EQ (juce::MidiMessage::createSysExMessage (buffer.data(), length).getRawDataSize(), c.payloadLength + 2);
    }

    // With a zero length the data pointer may be null, and the CRC groups directly follow the
    // length.
    const int empty = SysExRequests::buildCodePacket (buffer.data(), 0x6E, 0, 0, nullptr);
    EXPECT_EQ (Bytes (buffer.begin() + empty - 5, buffer.begin() + empty), hex ("7F 7F 7F 7F 0F"))
        << "the CRC of no bytes";
}

// Random addresses, lengths and data: every payload byte is a valid SysEx data
// byte, and the device model decodes exactly what was packed.
TEST (Requests, RandomCodePacketsAreValidSysExAndDecodeBack)
{
    Bytes buffer (65536);
    std::mt19937 rng (7);
    for (int i = 0; i < 300; ++i)
    {
        const auto address = (std::uint32_t) rng();
        // The remainder by 4097 includes both ends, 0 and the full 4096.
        const auto length = (int) (rng() % 4097);
        const auto data = randomBytes (rng, (size_t) length);
        const int deviceId = (int) (rng() % 0x80);

        const int payload = SysExRequests::buildCodePacket (buffer.data(), deviceId, address, length, data.data());
        // Fatal on failure, because the packed size and the CRC's position below are derived from
        // this length.
        ASSERT_EQ (payload, SysExRequests::packedLength (length) + 16);
        for (int b = 0; b < payload; ++b)
            ASSERT_LT (buffer[(size_t) b], 0x80) << "byte " << b << " of packet " << i;

        EXPECT_EQ (buffer[2], deviceId);
        EXPECT_EQ (readSevenBitGroups (buffer.data() + 4), address);
        // Two groups, low one first: 4096 is stored as 00 20, and 0x20 << 7 gives 4096 back.
        EXPECT_EQ (buffer[9] | (buffer[10] << 7), length);
        const int packed = payload - 16;
        Bytes unpacked ((size_t) length + 7);
        unpacked.resize ((size_t) DeviceEmulator::unpack87 (unpacked.data(), buffer.data() + 11, packed));
        EXPECT_EQ (unpacked, data);
        // The CRC is taken over the data before packing, so it can be checked only against the
        // unpacked bytes.
        EXPECT_EQ (readSevenBitGroups (buffer.data() + 11 + packed), CalcCrc32 (data.data(), length));

        const auto size = (std::uint32_t) rng();
        // Reuses the buffer, so the code packet's checks have to come first. Four header bytes and
        // two five-group numbers make 14, with the size starting at offset 9.
        ASSERT_EQ (SysExRequests::buildRomErase (buffer.data(), deviceId, address, size), 14);
        for (int b = 0; b < 14; ++b)
            ASSERT_LT (buffer[(size_t) b], 0x80);
        EXPECT_EQ (readSevenBitGroups (buffer.data() + 9), size);
    }
}
