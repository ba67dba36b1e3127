// Throughput of the wire format on full 4096-byte Code packets, beside zlib's
// CRC-32 as a reference for the table-driven CRC.
#include "codec/SysExCodec.h"
#include "codec/SysExRequests.h"
#include "device/DeviceFirmData.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace
{
const int packetBytes = DeviceFirmData::getPacketSize();

std::vector<unsigned char> packetData()
{
    std::vector<unsigned char> data (packetBytes);
    // The fixed seed gives every benchmark and every run the same bytes, so their figures can be
    // compared.
    std::mt19937 rng (4096);
    for (auto& b : data)
        b = (unsigned char) rng();
    return data;
}

void BM_Convert87 (benchmark::State& state)
{
    const auto data = packetData();
    // Room to spare: packing 7 bytes into 8 turns 4096 bytes into 4096 + 586 = 4682, and this
    // holds 8192.
    std::vector<unsigned char> out ((size_t) packetBytes * 2);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (Convert87 (out.data(), data.data(), packetBytes));
        // Makes the compiler treat the written buffer as read, so the stores are not dropped.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed (state.iterations() * packetBytes);
}

void BM_CalcCrc32 (benchmark::State& state)
{
    const auto data = packetData();
    for (auto _ : state)
        benchmark::DoNotOptimize (CalcCrc32 (data.data(), packetBytes));
    state.SetBytesProcessed (state.iterations() * packetBytes);
}

void BM_ZlibCrc32Reference (benchmark::State& state)
{
    const auto data = packetData();
    // zlib inverts its CRC at the end; the ~ takes that back in the low 32 bits.
    for (auto _ : state)
        benchmark::DoNotOptimize (~crc32 (0, data.data(), packetBytes));
    state.SetBytesProcessed (state.iterations() * packetBytes);
}

void BM_CreateCodePacket (benchmark::State& state)
{
    const auto data = packetData();
    // Buffer, model and address are prepared outside the loop, so only the building of the packet
    // is timed.
    std::vector<unsigned char> sendBuffer ((size_t) DeviceFirmData::getSizeSendbuffer());
    const auto model = DeviceFirmData::getDeviceId (0);
    const auto address = DeviceFirmData::getFsRomDataAddress();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (SysExRequests::buildCodePacket (sendBuffer.data(), model, address, packetBytes, data.data()));
        benchmark::ClobberMemory();
    }
    // Counts the data bytes put in, not the longer packet, which keeps the rate comparable with
    // the other benchmarks.
    state.SetBytesProcessed (state.iterations() * packetBytes);
}
} // namespace

BENCHMARK (BM_Convert87);
BENCHMARK (BM_CalcCrc32);
BENCHMARK (BM_ZlibCrc32Reference);
BENCHMARK (BM_CreateCodePacket);
BENCHMARK_MAIN();
