/*
 * Checks how a reply from the device is decoded into a kind, a status, a device id and identity
 * details. Messages are written as hex text, turned into bytes and decoded from an exactly sized
 * buffer. Fixed tables pin down the meaning of particular replies, while truncated and random
 * messages probe the length checks. The identity cases also check that the details survive being
 * packed and unpacked.
 */
#include "codec/ReplyDecoder.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <memory>
#include <random>
#include <vector>

namespace
{
using Kind = DecodedReply::Kind;
using Bytes = std::vector<std::uint8_t>;

// Turns hex tokens separated by spaces into bytes. Empty tokens from doubled spaces are skipped,
// and each value is cut to its low eight bits.
Bytes hex (const char* text)
{
    Bytes bytes;
    for (const auto& token : juce::StringArray::fromTokens (text, " ", ""))
        if (token.isNotEmpty())
            bytes.push_back ((std::uint8_t) token.getHexValue32());
    return bytes;
}

// Decodes from a heap copy of exactly the message's size, so that a read past
// its end is caught by AddressSanitizer.
DecodedReply decodeExact (const Bytes& message, int currentDeviceId)
{
    // A vector may own spare capacity that would hide a short over-read. For an empty message this
    // is still a valid pointer, but no byte behind it may be read.
    std::unique_ptr<std::uint8_t[]> copy (new std::uint8_t[message.size()]);
    std::copy (message.begin(), message.end(), copy.get());
    return DecodedReply::decode (copy.get(), (int) message.size(), currentDeviceId);
}

// One message and what it must decode to. An ignored row's status of -1 is a filler that is not
// compared, but its deviceId is.
struct Case
{
    const char* what;
    const char* bytes;
    int currentDeviceId;
    Kind kind;
    int status;
    // The id an identity reply matched; -1 for status replies, ignored messages and identities
    // that match no entry.
    int deviceId;
};

// A status reply must carry the current device id in byte 3: 6D is ignored when the current id is
// 6E. An identity reply is not limited that way: with 6E current, a reply carrying 6D still gives
// status 0 and device id 6D. One that matches no entry is still an identity, with status 100.
const Case cases[] = {
    { "status 0 for this device",            "F0 52 00 6E 00 00 F7",             0x6E, Kind::status,   0,   -1 },
    { "status 11, byte 2 not examined",      "F0 52 55 6E 00 0B F7",             0x6E, Kind::status,   11,  -1 },
    { "status 255",                          "F0 52 00 6D 00 FF F7",             0x6D, Kind::status,   255, -1 },
    { "status with trailing bytes",          "F0 52 00 6E 00 03 01 02 F7",       0x6E, Kind::status,   3,   -1 },
    { "status for another model",            "F0 52 00 6D 00 00 F7",             0x6E, Kind::ignored,  -1,  -1 },
    { "status with non-zero byte 4",         "F0 52 00 6E 01 00 F7",             0x6E, Kind::ignored,  -1,  -1 },
    { "identity of entry 0",                 "F0 7E 7F 06 02 52 6E 00 00 00 01 02 03 04 F7", 0, Kind::identity, 0, 0x6E },
    { "identity of entry 1",                 "F0 7E 00 06 02 41 6D 00 00 00 F7", 0x6E, Kind::identity, 0,   0x6D },
    { "identity of no entry",                "F0 7E 00 06 02 52 6E 00 00 01 F7", 0x6D, Kind::identity, 100, -1 },
    { "identity of no entry (family)",       "F0 7E 00 06 02 52 6F 00 00 00 F7", 0,    Kind::identity, 100, -1 },
    { "echoed identity request",             "F0 7E 00 06 01 F7",                0,    Kind::ignored,  -1,  -1 },
    { "other universal sub-id",              "F0 7E 00 07 02 52 6E 00 00 00 F7", 0,    Kind::ignored,  -1,  -1 },
    { "other manufacturer",                  "F0 41 10 42 12 40 00 7F 00 41 F7", 0x6E, Kind::ignored,  -1,  -1 },
    { "not SysEx",                           "90 3C 64",                         0x6E, Kind::ignored,  -1,  -1 },
    { "status reply cut before the status",  "F0 52 00 6E 00",                   0x6E, Kind::ignored,  -1,  -1 },
    { "identity reply cut inside the id",    "F0 7E 00 06 02 52 6E 00 00",       0,    Kind::ignored,  -1,  -1 },
    { "lone F0",                             "F0",                               0,    Kind::ignored,  -1,  -1 },
};
} // namespace

TEST (ReplyDecoder, TableOfMessages)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto reply = decodeExact (hex (c.bytes), c.currentDeviceId);
        EXPECT_EQ (reply.kind, c.kind);
        if (c.kind != Kind::ignored)
        {
            EXPECT_EQ (reply.status, c.status);
        }
        EXPECT_EQ (reply.deviceId, c.deviceId);
    }
}

// Every prefix of a valid reply that is shorter than the bytes its test reads is
// ignored; none is read past its end.
TEST (ReplyDecoder, TruncatedRepliesAreIgnored)
{
    // The status sits at index 5, so six bytes are enough; an identity needs its family and member
    // bytes up to index 9, so ten. The closing F7 is not required in either case.
    struct Reply { const char* bytes; int minimumSize; };
    for (const auto& r : { Reply { "F0 52 00 6E 00 0B F7", 6 }, Reply { "F0 7E 00 06 02 52 6D 00 00 00 F7", 10 } })
    {
        const auto full = hex (r.bytes);
        for (size_t size = 0; size <= full.size(); ++size)
        {
            const Bytes prefix (full.begin(), full.begin() + (long) size);
            const auto reply = decodeExact (prefix, 0x6E);
            EXPECT_EQ (reply.kind == Kind::ignored, (int) size < r.minimumSize) << r.bytes << " cut to " << size;
        }
    }
    // A null pointer is acceptable when the size is 0.
    EXPECT_EQ (DecodedReply::decode (nullptr, 0, 0x6E).kind, Kind::ignored);
}

// A seeded random search over short messages: nothing crashes or over-reads
// (under AddressSanitizer), and the only outcomes are the documented ones.
TEST (ReplyDecoder, RandomMessagesDecodeSafely)
{
    // The fixed seed gives the same sequence on every run, so a failure can be repeated.
    std::mt19937 rng (2024);
    for (int i = 0; i < 200000; ++i)
    {
        // Lengths run from 0 to 13, on both sides of the six and ten byte minimums.
        Bytes message (rng() % 14);
        // About three bytes in four come from values that occur in real replies, as purely random
        // bytes would seldom get past the header checks. The index stays within the eight listed
        // bytes, and the 00 among them does not end the literal early.
        for (auto& b : message)
            b = (std::uint8_t) (rng() % 4 == 0 ? rng() : "\xF0\x52\x7E\x00\x06\x02\x6E\x6D"[rng() % 8]);
        if (! message.empty() && rng() % 2 == 0)
            message[0] = 0xF0;

        const auto reply = decodeExact (message, 0x6E);
        switch (reply.kind)
        {
            case Kind::ignored:  break;
            // The size is asserted first because message[5] exists only from six bytes on.
            case Kind::status:   ASSERT_GE (message.size(), 6u); ASSERT_EQ (reply.status, message[5]); break;
            case Kind::identity: ASSERT_GE (message.size(), 10u);
                                 ASSERT_TRUE (reply.status == 0 || reply.status == 100);
                                 // A device id is present exactly when the status is 0; status 100
                                 // goes with a negative id.
                                 ASSERT_EQ (reply.deviceId >= 0, reply.status == 0); break;
        }
    }
}

// What an identity reply says of the device, matched or not, is kept for the
// update log and the device finder: family, member, and the revision bytes the
// reply really carries (none read past its end).
TEST (ReplyDecoder, IdentityBytes)
{
    struct IdentityCase
    {
        const char* bytes;
        Bytes familyMember, revision;
    };
    // The revision is whatever follows the ten fixed bytes, up to four bytes and without the F7.
    // So 05 F7 gives one byte, a bare F7 or no ending gives none, and 01 to 06 is cut to 01 02 03
    // 04.
    const IdentityCase identityCases[] = {
        { "F0 7E 7F 06 02 52 6E 00 00 00 01 02 03 04 F7", hex ("6E 00 00 00"), hex ("01 02 03 04") },
        { "F0 7E 00 06 02 52 6F 01 02 03 05 F7",          hex ("6F 01 02 03"), hex ("05") },
        { "F0 7E 00 06 02 41 6D 00 00 00 F7",             hex ("6D 00 00 00"), {} },
        { "F0 7E 00 06 02 41 6D 00 00 00",                hex ("6D 00 00 00"), {} },          // no F7
        { "F0 7E 00 06 02 52 6E 00 00 00 01 02 03 04 05 06 F7", hex ("6E 00 00 00"), hex ("01 02 03 04") },
    };
    for (const auto& c : identityCases)
    {
        SCOPED_TRACE (c.bytes);
        const auto reply = decodeExact (hex (c.bytes), 0);
        ASSERT_EQ (reply.kind, Kind::identity);
        const auto& id = reply.identity;
        EXPECT_EQ (Bytes ({ id.family[0], id.family[1], id.member[0], id.member[1] }), c.familyMember);
        // Only revisionSize bytes are compared, so a short revision is not padded to four.
        EXPECT_EQ (Bytes (id.revision, id.revision + id.revisionSize), c.revision);
        // The revision size is handed to unpack beside the packed value, and the result must equal
        // the original identity.
        EXPECT_EQ (DecodedReply::Identity::unpack (id.pack(), id.revisionSize), id);
    }
}
