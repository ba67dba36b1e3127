/*
 * Builds the requests' payloads in a buffer the caller supplies. A builder copies its template
 * first, then overwrites the model byte and appends the numbers in groups of seven bits, since
 * MIDI data bytes must stay below 0x80. The return value is the payload length, which the buffer
 * must be able to hold.
 */
#include "SysExRequests.h"

#include "SysExCodec.h"

#include <cstring>

const unsigned char exd_id[4]            = { 0x7E, 0x00, 0x06, 0x01 };
const unsigned char exd_versionup[4]     = { 0x52, 0x00, 0x00, 0x01 };
const unsigned char exd_erase[14]        = { 0x52, 0x00, 0x00, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
const unsigned char exd_packet_header[4] = { 0x52, 0x00, 0x00, 0x02 };
const unsigned char exd_processed[4]     = { 0x52, 0x00, 0x00, 0x04 };

namespace
{
constexpr int modelByteIndex = 2;

void setModelByte (unsigned char* buffer, int deviceId)
{
    // Only the low 8 bits travel; the model bytes in use are all below 0x80.
    buffer[modelByteIndex] = static_cast<unsigned char> (deviceId & 0xFF);
}
} // namespace

namespace SysExRequests
{
int buildShortRequest (unsigned char* buffer, const unsigned char* requestTemplate, int deviceId)
{
    std::memcpy (buffer, requestTemplate, shortRequestLength);
    setModelByte (buffer, deviceId);
    return shortRequestLength;
}

int buildRomErase (unsigned char* buffer, int deviceId, std::uint32_t address, std::uint32_t size)
{
    std::memcpy (buffer, exd_erase, sizeof (exd_erase));
    setModelByte (buffer, deviceId);
    // The inner call returns the position after the address's five bytes, so the size fills bytes
    // 9 to 13.
    writeSevenBitGroups (writeSevenBitGroups (buffer + 4, address), size);
    return eraseRequestLength;
}

int buildCodePacket (unsigned char* buffer, int deviceId, std::uint32_t address,
                     int length, const unsigned char* data)
{
    std::memcpy (buffer, exd_packet_header, sizeof (exd_packet_header));
    setModelByte (buffer, deviceId);
    writeSevenBitGroups (buffer + 4, address);
    // Low seven bits first: 4096 travels as 0x00, 0x20.
    buffer[9]  = static_cast<unsigned char> (length & 0x7F);
    buffer[10] = static_cast<unsigned char> ((length >> 7) & 0x7F);

    const int packed = Convert87 (buffer + 11, data, length);
    // The checksum covers the unpacked data; its five bytes complete the 16 of overhead.
    writeSevenBitGroups (buffer + 11 + packed, CalcCrc32 (data, length));
    return packed + codePacketOverhead;
}
} // namespace SysExRequests
