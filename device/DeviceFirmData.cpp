#include "DeviceFirmData.h"

const juce::String myProduct ("Yorl K4x System v2.00");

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
    const std::uint32_t value = isInTable (index) ? yorlDeviceId[index] : 0;

    // Written byte by byte so the form is little-endian whatever the host's order.
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t> ((value >> (8 * i)) & 0xFF);
}

int DeviceFirmData::getPacketSize()                    { return 0x1000; }
int DeviceFirmData::getSizeSendbuffer()                { return 0x10000; }

std::uint32_t DeviceFirmData::getBootRomDataAddress()     { return 0; }
std::uint32_t DeviceFirmData::getBootRomDataSize()        { return 0x23000; }
std::uint32_t DeviceFirmData::getPresetRomDataAddress()   { return 0x23000; }
std::uint32_t DeviceFirmData::getPresetRomDataSize()      { return 0x38000; }
std::uint32_t DeviceFirmData::getMainRomDataAddress()     { return 0x5B000; }
std::uint32_t DeviceFirmData::getMainRomDataSize()        { return 0xBE000; }
std::uint32_t DeviceFirmData::getMainInfoRomDataAddress() { return 0x119000; }
std::uint32_t DeviceFirmData::getMainInfoRomDataSize()    { return 0x1000; }
std::uint32_t DeviceFirmData::getFsRomDataAddress()       { return 0x1DD000; }
std::uint32_t DeviceFirmData::getFsRomDataSize()          { return 0x623000; }
