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
    reply.status = ReplyStatus::deviceMismatch;

    for (int i = 0; i < DeviceFirmData::getDeviceNum(); ++i)
    {
        std::uint8_t expected[4];
        DeviceFirmData::getDeviceId_4Byte (i, expected);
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

DecodedReply DecodedReply::decode (const std::uint8_t* message, int size, int currentDeviceId)
{
    if (message == nullptr || size < 2 || message[0] != 0xF0)
        return {};

    switch (message[1])
    {
        case 0x52: return decodeStatus (message, size, currentDeviceId);
        case 0x7E: return decodeIdentity (message, size);
        default:   return {};
    }
}
