/*
 * Hands out the device constants from two tables: the accepted identities here and the flash
 * regions of FlashRegions.h. An index into the identities is range-checked and yields zero outside
 * the table. The regions are copied once into a static vector, and the image list, the image
 * lookup and the address and size getters all search that vector, so a changed table entry reaches
 * them together.
 */
#include "DeviceFirmData.h"

#include <ProgramVersion.h>

#include <iterator>

const juce::String myProduct (juce::String ("Yorl K4x System v") + ProgramVersion::firmwareRelease);

namespace
{
// Family/member code of each accepted device; the low byte is the model byte.
constexpr std::uint32_t yorlDeviceId[] = { 0x6E, 0x6D };
constexpr int deviceCount = static_cast<int> (sizeof (yorlDeviceId) / sizeof (yorlDeviceId[0]));

bool isInTable (int index)
{
    // Unsigned test: a negative index is outside the table.
    return static_cast<unsigned int> (index) < static_cast<unsigned int> (deviceCount);
}
} // namespace

int DeviceFirmData::getDeviceNum()        { return deviceCount; }

std::uint8_t DeviceFirmData::getDeviceId (int index)
{
    return isInTable (index) ? static_cast<std::uint8_t> (yorlDeviceId[index] & 0xFF) : 0;
}

void DeviceFirmData::getDeviceId_4Byte (int index, std::uint8_t* out)
{
    // Entry 0, 0x6E, comes out as 6E 00 00 00.
    const std::uint32_t value = isInTable (index) ? yorlDeviceId[index] : 0;

    // Written byte by byte so the form is little-endian whatever the host's order.
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t> ((value >> (8 * i)) & 0xFF);
}

int DeviceFirmData::getPacketSize()                    { return 0x1000; }
int DeviceFirmData::getSizeSendbuffer()                { return 0x10000; }

const std::vector<FlashRegion>& DeviceFirmData::getFlashRegions()
{
    // Built on the first call and kept until the program ends, so references and pointers to its
    // elements stay valid.
    static const std::vector<FlashRegion> regions (std::begin (FlashRegions::table), std::end (FlashRegions::table));
    return regions;
}

std::vector<FlashRegion> DeviceFirmData::getImageRegions()
{
    std::vector<FlashRegion> withImage;
    // Filtering keeps the table's order and leaves out Boot, whose image is null.
    for (const auto& region : getFlashRegions())
        if (region.image != nullptr)
            withImage.push_back (region);
    return withImage;
}

const FlashRegion* DeviceFirmData::findRegionOfImage (const juce::String& image)
{
    // The null test has to come first, because Boot has no image name to compare with.
    for (const auto& region : getFlashRegions())
        if (region.image != nullptr && image == region.image)
            return &region;
    return nullptr;
}

namespace
{
// Looks a region up by its `name` field, which can differ from the image name: "MainInfo" here,
// "MAIN_INFO" there. The match is exact, so renaming a table entry means changing the getters
// below too.
const FlashRegion& region (const char* name)
{
    for (const auto& r : DeviceFirmData::getFlashRegions())
        if (juce::String (name) == r.name)
            return r;
    jassertfalse;   // every getter names a region of the table
    return DeviceFirmData::getFlashRegions().back();
}
} // namespace

std::uint32_t DeviceFirmData::getBootRomDataAddress()     { return region ("Boot").address; }
std::uint32_t DeviceFirmData::getBootRomDataSize()        { return region ("Boot").size; }
std::uint32_t DeviceFirmData::getPresetRomDataAddress()   { return region ("Preset").address; }
std::uint32_t DeviceFirmData::getPresetRomDataSize()      { return region ("Preset").size; }
std::uint32_t DeviceFirmData::getMainRomDataAddress()     { return region ("Main").address; }
std::uint32_t DeviceFirmData::getMainRomDataSize()        { return region ("Main").size; }
std::uint32_t DeviceFirmData::getMainInfoRomDataAddress() { return region ("MainInfo").address; }
std::uint32_t DeviceFirmData::getMainInfoRomDataSize()    { return region ("MainInfo").size; }
std::uint32_t DeviceFirmData::getFsRomDataAddress()       { return region ("Fs").address; }
std::uint32_t DeviceFirmData::getFsRomDataSize()          { return region ("Fs").size; }
