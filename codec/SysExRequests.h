#pragma once

#include <cstdint>

// Payloads (the bytes between 0xF0 and 0xF7) of the requests the updater sends.
// Byte 2 of every 0x52 template is replaced by the model byte of the device.

extern const unsigned char exd_id[4];             // Identity request, sent unchanged
extern const unsigned char exd_versionup[4];      // Update-mode request
extern const unsigned char exd_erase[14];         // Erase request
extern const unsigned char exd_packet_header[4];  // first four bytes of a Code packet
extern const unsigned char exd_processed[4];      // Completion request

namespace SysExRequests
{
// Payload length of the Update-mode and Completion requests.
constexpr int shortRequestLength = 4;
// Payload length of an Erase request.
constexpr int eraseRequestLength = 14;
// Payload bytes of a Code packet besides the packed data.
constexpr int codePacketOverhead = 16;

// Copies a 4-byte template (exd_versionup or exd_processed) to `buffer` with
// the model byte; returns the payload length, 4.
int buildShortRequest (unsigned char* buffer, const unsigned char* requestTemplate, int deviceId);

// Erase request for `size` bytes from flash `address`; returns 14.
int buildRomErase (unsigned char* buffer, int deviceId, std::uint32_t address, std::uint32_t size);

// Code packet carrying `length` bytes (at most 16383) to flash `address`;
// returns the payload length, packed length + 16.
int buildCodePacket (unsigned char* buffer, int deviceId, std::uint32_t address,
                     int length, const unsigned char* data);

// Packed length of `length` data bytes: length + ceil(length / 7).
constexpr int packedLength (int length) { return length <= 0 ? 0 : length + (length + 6) / 7; }

// Bytes on the wire (0xF0 to 0xF7) of a Code packet carrying `length` data bytes.
constexpr int codePacketWireBytes (int length) { return packedLength (length) + codePacketOverhead + 2; }
} // namespace SysExRequests
