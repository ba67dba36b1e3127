/*
 * Pins down the fixed facts of the flash and the transfer: where each region lies, which image
 * goes into it, how large the packets are, and which identifiers and names are used. The expected
 * addresses and sizes are written out in regions() beside the values from the DeviceFirmData
 * getters, and are checked first one by one, then by how they join up. The table test reads
 * getFlashRegions() instead and holds it against the shipped images in both directions. The tests
 * only read, so they need no particular order.
 */
#include "device/DeviceFirmData.h"
#include "device/ProgramInfo.h"
#include "ShippedFirmware.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
struct Region
{
    const char* name;
    std::uint32_t address, size;
    std::uint32_t expectedAddress, expectedSize;
};

std::array<Region, 5> regions()
{
    return { { { "Boot",     DeviceFirmData::getBootRomDataAddress(),     DeviceFirmData::getBootRomDataSize(),     0,        0x23000 },
               { "Preset",   DeviceFirmData::getPresetRomDataAddress(),   DeviceFirmData::getPresetRomDataSize(),   0x23000,  0x38000 },
               { "Main",     DeviceFirmData::getMainRomDataAddress(),     DeviceFirmData::getMainRomDataSize(),     0x5B000,  0xBE000 },
               { "MainInfo", DeviceFirmData::getMainInfoRomDataAddress(), DeviceFirmData::getMainInfoRomDataSize(), 0x119000, 0x1000 },
               { "Fs",       DeviceFirmData::getFsRomDataAddress(),       DeviceFirmData::getFsRomDataSize(),       0x1DD000, 0x623000 } } };
}
} // namespace

TEST (DeviceFirmData, RegionMapMatchesTheDevice)
{
    for (const auto& r : regions())
    {
        SCOPED_TRACE (r.name);
        EXPECT_EQ (r.address, r.expectedAddress);
        EXPECT_EQ (r.size, r.expectedSize);
        EXPECT_EQ (r.address % 4096, 0u);
        EXPECT_EQ (r.size % 4096, 0u) << "a full region must be a whole number of packets";
    }
}

TEST (DeviceFirmData, RegionsFollowEachOtherWithOneGapBeforeFs)
{
    const auto r = regions();
    // Stops before Fs, index 4, which does not follow on directly. Boot ends at 0x23000 where
    // Preset starts, Preset at 0x23000 + 0x38000 = 0x5B000 where Main starts, and Main at 0x119000
    // where MainInfo starts.
    for (size_t i = 1; i < 4; ++i)
        EXPECT_EQ (r[i].address, r[i - 1].address + r[i - 1].size) << r[i].name << " starts where " << r[i - 1].name << " ends";

    const auto mainInfoEnd = r[3].address + r[3].size;
    EXPECT_EQ (mainInfoEnd, 0x11A000u);
    EXPECT_EQ (r[4].address - mainInfoEnd, 0xC3000u) << "unused gap below Fs";
    EXPECT_EQ (r[4].address + r[4].size, 0x800000u) << "Fs ends at 8 MiB";
    EXPECT_EQ (r[4].address + r[4].size - 1, 0x7FFFFFu);
}

// The table is the one place of the regions and their images: every image it
// names ships with the build, every image the build ships has its region, no
// two regions share a byte, and one region is written last.
TEST (DeviceFirmData, TheTableAndTheShippedImagesAgree)
{
    const auto& table = DeviceFirmData::getFlashRegions();
    int writtenLast = 0;
    for (const auto& region : table)
    {
        SCOPED_TRACE (region.name);
        // Added in 64 bits, because a 32-bit sum could wrap round to a small number and pass.
        EXPECT_LE ((std::uint64_t) region.address + region.size, 0x800000u) << "within the 8 MiB flash";
        for (const auto& other : table)
        {
            // Compared by address, not by name, so an entry listed twice still counts as an
            // overlap.
            if (&other != &region)
            {
                // Ends are exclusive: regions may touch, as Boot and Preset do at 0x23000, but not
                // share a byte.
                EXPECT_TRUE (region.address + region.size <= other.address || other.address + other.size <= region.address)
                    << "overlaps " << other.name;
            }
        }
        // A region without an image still has its range checked, but needs no texts and does not
        // count towards the one written last.
        if (region.image == nullptr)
            continue;
        EXPECT_EQ (juce::String (ShippedFirmware::digestOf (region.image)).length(), 32) << "no shipped " << region.image;
        // Compares addresses, so the lookup must return the entry of this very table, not a copy.
        EXPECT_EQ (DeviceFirmData::findRegionOfImage (region.image), &region);
        for (const auto* text : { region.missingText, region.readFailedText, region.mismatchText })
            EXPECT_TRUE (text != nullptr && *text != 0);
        writtenLast += region.writtenLast ? 1 : 0;
    }
    EXPECT_EQ (writtenLast, 1);
    for (const auto& shipped : ShippedFirmware::images)
        EXPECT_NE (DeviceFirmData::findRegionOfImage (shipped.name), nullptr) << shipped.name << " ships but has no region";
    // The lookup goes by image name; a region's label finds nothing.
    EXPECT_EQ (DeviceFirmData::findRegionOfImage ("Boot"), nullptr);
}

TEST (DeviceFirmData, TransferSizes)
{
    EXPECT_EQ (DeviceFirmData::getPacketSize(), 4096);
    EXPECT_EQ (DeviceFirmData::getSizeSendbuffer(), 65536);
}

TEST (DeviceFirmData, IdentifierTable)
{
    struct Case { int index; std::uint8_t model; std::array<std::uint8_t, 4> bytes; };
    const Case cases[] = {
        { 0,  0x6E, { 0x6E, 0, 0, 0 } },
        { 1,  0x6D, { 0x6D, 0, 0, 0 } },
        { 2,  0,    { 0, 0, 0, 0 } },
        { -1, 0,    { 0, 0, 0, 0 } },
        { std::numeric_limits<int>::min(), 0, { 0, 0, 0, 0 } },
    };

    EXPECT_EQ (DeviceFirmData::getDeviceNum(), 2);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        EXPECT_EQ (DeviceFirmData::getDeviceId (c.index), c.model);
        // Filled with 0xAA beforehand, so that the zeros expected for an index out of range must
        // really have been written to all four bytes.
        std::array<std::uint8_t, 4> out { 0xAA, 0xAA, 0xAA, 0xAA };
        DeviceFirmData::getDeviceId_4Byte (c.index, out.data());
        EXPECT_EQ (out, c.bytes);
    }
}

// The product string and the program's name and version; every other test
// reads them from the program.
TEST (DeviceFirmData, ProductString)
{
    EXPECT_EQ (myProduct, juce::String ("Yorl K4x System v2.00"));
    EXPECT_EQ (myProduct.length(), 21);
    EXPECT_STREQ (ProgramInfo::name, "YORL Effector System Updater");
    EXPECT_STREQ (ProgramInfo::version, "1.0");
    EXPECT_EQ (ProgramInfo::versionLine(), "YORL Effector System Updater 1.0 (Yorl K4x System v2.00)");
}
