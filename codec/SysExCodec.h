#pragma once

#include <array>
#include <cstdint>

// Low-level pieces of the device's System Exclusive format: 7-bit groups,
// 8-to-7 packing of firmware data and the CRC that protects it.

// The reflected CRC-32 table of polynomial 0xEDB88320, built at compile time:
// entry n is n run through eight reflected shift-and-XOR steps.
inline constexpr std::array<std::uint32_t, 256> CRC32_table = []
{
    std::array<std::uint32_t, 256> table {};
    for (std::uint32_t n = 0; n < 256; ++n)
    {
        std::uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

// Packs `count` bytes in groups of 7: a header byte carrying the groups' bit 7s
// (byte j of a group in header bit 6 - j), then the bytes with bit 7 cleared.
// Returns count + ceil(count / 7), the number of bytes written; 0 for count <= 0.
int Convert87 (unsigned char* dst, const unsigned char* src, int count);

// CRC-32/JAMCRC: register starts at 0xFFFFFFFF, no final inversion (the
// bitwise complement of the common zlib CRC-32).
std::uint32_t CalcCrc32 (const unsigned char* data, int length);

// Number of 7-bit groups a 32-bit value takes on the wire.
constexpr int sevenBitGroupCount = 5;

// Writes `value` as five 7-bit groups, least significant first; returns dst + 5.
unsigned char* writeSevenBitGroups (unsigned char* dst, std::uint32_t value);

// Reads five 7-bit groups written by writeSevenBitGroups.
std::uint32_t readSevenBitGroups (const unsigned char* src);
