#pragma once

#include <cstdint>

// Named values of the reply status shared between the MIDI input and the worker.
namespace ReplyStatus
{
    enum : int
    {
        waiting         = -1,   // armed before a request; no reply recognised since
        success         = 0,
        notInUpdateMode = 11,   // device status: not in its firmware update mode
        deviceMismatch  = 100,  // identity reply that matches no accepted device
    };
}

// What one incoming message means to the updater. Decoding is a pure function of
// the bytes and the current model byte: it allocates nothing and keeps no state,
// so it can run on the system's MIDI thread.
struct DecodedReply
{
    enum class Kind { ignored, status, identity };

    // What an Identity reply says of the device, matched or not: its family and
    // member codes and as many of its four revision bytes as it carries.
    struct Identity
    {
        std::uint8_t family[2] {}, member[2] {}, revision[4] {};
        int revisionSize = 0;

        // The eight bytes as one number (family first), for lock-free hand-over.
        std::uint64_t pack() const noexcept;
        static Identity unpack (std::uint64_t packed, int revisionSize) noexcept;
        bool operator== (const Identity& other) const noexcept;
    };

    Kind kind = Kind::ignored;
    int status = ReplyStatus::waiting;  // value for replyStatus (status and identity)
    int deviceId = -1;                  // model byte of a matched identity, else -1
    Identity identity;                  // of an identity reply

    // `message` is the whole raw message, 0xF0 first. A message too short for
    // the bytes a reply is tested on is ignored, never read past its end.
    static DecodedReply decode (const std::uint8_t* message, int size, int currentDeviceId);
};
