/*
 * Sorts a raw message by its second byte into a status reply, an identity reply or neither, and
 * checks the length before reading further. An identity is looked up in the table of accepted
 * devices, and its codes are kept even without a match. pack() and unpack() carry the codes
 * through a single number; the revision's size travels beside it.
 */
#include "ReplyDecoder.h"

#include "../device/DeviceFirmData.h"

#include <cstring>

namespace
{
constexpr int statusReplyMinSize   = 6;   // F0 52 xx model 00 status
constexpr int identityReplyMinSize = 10;  // F0 7E xx 06 02 manufacturer family(2) member(2)

DecodedReply decodeStatus (const std::uint8_t* d, int size, int currentDeviceId)
{
    DecodedReply reply;
    // A status from another model stays `ignored`, so it cannot pass for the answer being waited
    // for.
    if (size >= statusReplyMinSize && d[3] == currentDeviceId && d[4] == 0x00)
    {
        reply.kind = DecodedReply::Kind::status;
        reply.status = d[5];
    }
    return reply;
}

DecodedReply decodeIdentity (const std::uint8_t* d, int size)
{
    DecodedReply reply;
    if (size < identityReplyMinSize || d[3] != 0x06 || d[4] != 0x02)
        return reply;

    reply.kind = DecodedReply::Kind::identity;
    // Stands unless the loop below finds the device.
    reply.status = ReplyStatus::deviceMismatch;

    auto& identity = reply.identity;
    std::memcpy (identity.family, d + 6, 2);
    std::memcpy (identity.member, d + 8, 2);
    // The revision follows, when the reply carries it, before the closing F7.
    const int revisionBytes = size - identityReplyMinSize - (d[size - 1] == 0xF7 ? 1 : 0);
    // A 15-byte reply ending in F7 gives 15 - 10 - 1 = 4 bytes. A 10-byte one ending in F7 gives
    // -1, hence the lower bound; the upper one protects the four-byte array.
    identity.revisionSize = revisionBytes < 0 ? 0 : revisionBytes > 4 ? 4 : revisionBytes;
    std::memcpy (identity.revision, d + identityReplyMinSize, (size_t) identity.revisionSize);

    for (int i = 0; i < DeviceFirmData::getDeviceNum(); ++i)
    {
        std::uint8_t expected[4];
        DeviceFirmData::getDeviceId_4Byte (i, expected);
        // Compares family and member, which lie side by side in the message; the revision plays no
        // part in the match.
        if (std::memcmp (d + 6, expected, sizeof (expected)) == 0)
        {
            reply.status = ReplyStatus::success;
            reply.deviceId = DeviceFirmData::getDeviceId (i);
            break;
        }
    }
    return reply;
}
} // namespace

std::uint64_t DecodedReply::Identity::pack() const noexcept
{
    // Family 6E 00, member 00 00 and revision 02 00 00 00 become 0x6E00000002000000.
    std::uint8_t bytes[8] = { family[0], family[1], member[0], member[1], revision[0], revision[1], revision[2], revision[3] };
    std::uint64_t packed = 0;
    for (auto byte : bytes)
        packed = (packed << 8) | byte;
    return packed;
}

DecodedReply::Identity DecodedReply::Identity::unpack (std::uint64_t packed, int revisionSize) noexcept
{
    Identity identity;
    std::uint8_t* bytes[8] = { &identity.family[0], &identity.family[1], &identity.member[0], &identity.member[1],
                               &identity.revision[0], &identity.revision[1], &identity.revision[2], &identity.revision[3] };
    // Runs from the last byte to the first, because the lowest eight bits were packed last.
    for (int i = 7; i >= 0; --i, packed >>= 8)
        *bytes[i] = (std::uint8_t) (packed & 0xFF);
    identity.revisionSize = revisionSize;
    return identity;
}

bool DecodedReply::Identity::operator== (const Identity& other) const noexcept
{
    // The size is compared as well: no revision and a revision of 00 pack to the same number.
    return pack() == other.pack() && revisionSize == other.revisionSize;
}

DecodedReply DecodedReply::decode (const std::uint8_t* message, int size, int currentDeviceId)
{
    // Two bytes are needed before message[1] may be read; the decoders check for the rest.
    if (message == nullptr || size < 2 || message[0] != 0xF0)
        return {};

    switch (message[1])
    {
        case 0x52: return decodeStatus (message, size, currentDeviceId);
        case 0x7E: return decodeIdentity (message, size);
        default:   return {};
    }
}
