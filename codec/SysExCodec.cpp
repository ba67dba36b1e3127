/*
 * Converts between plain bytes and the 7-bit form that SysEx data bytes require, and computes the
 * checksum; the functions share only the constant table.
 */
#include "SysExCodec.h"

static_assert (CRC32_table[1] == 0x77073096u && CRC32_table[255] == 0x2D02EF8Du);

int Convert87 (unsigned char* dst, const unsigned char* src, int count)
{
    int written = 0;

    for (int groupStart = 0; groupStart < count; groupStart += 7)
    {
        const int groupSize = count - groupStart < 7 ? count - groupStart : 7;
        // The header's place is taken before its value is known, then filled bit by bit: 80 01
        // becomes 40 00 01. `dst` must not overlap `src`, as the output outgrows the input.
        unsigned char& header = dst[written++];
        header = 0;

        for (int j = 0; j < groupSize; ++j)
        {
            const unsigned char byte = src[groupStart + j];
            if ((byte & 0x80) != 0)
                header = static_cast<unsigned char> (header | (0x40 >> j));
            dst[written++] = static_cast<unsigned char> (byte & 0x7F);
        }
    }

    return written;
}

std::uint32_t CalcCrc32 (const unsigned char* data, int length)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (int i = 0; i < length; ++i)
        crc = (crc >> 8) ^ CRC32_table[(crc ^ data[i]) & 0xFF];
    return crc;
}

unsigned char* writeSevenBitGroups (unsigned char* dst, std::uint32_t value)
{
    // 300 is written as 2C 02 00 00 00; the fifth group holds only the top four bits.
    for (int i = 0; i < sevenBitGroupCount; ++i)
        *dst++ = static_cast<unsigned char> ((value >> (7 * i)) & 0x7F);
    return dst;
}

std::uint32_t readSevenBitGroups (const unsigned char* src)
{
    std::uint32_t value = 0;
    for (int i = 0; i < sevenBitGroupCount; ++i)
        value |= static_cast<std::uint32_t> (src[i] & 0x7F) << (7 * i);
    return value;
}
