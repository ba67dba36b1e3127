#pragma once

#include "FlashRegions.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// The product string; the main window's title is this followed by " Updater".
extern const juce::String myProduct;

// Constants of the target device: the identities the updater accepts, transfer
// sizes and the flash region map. Everything is fixed in the build.
class DeviceFirmData
{
public:
    DeviceFirmData() = delete;

    // Every flash region, those with an image first, in the order their
    // images are loaded (FS, Main, MAIN_INFO, Preset).
    static const std::vector<FlashRegion>& getFlashRegions();
    // The regions with an image, in that order.
    static std::vector<FlashRegion> getImageRegions();
    // The region that `image` is written to, or null.
    static const FlashRegion* findRegionOfImage (const juce::String& image);

    // Accepted identities, in the order replies are matched against them.
    static int getDeviceNum();
    // Model byte of entry `index` (its low 8 bits), or 0 outside the table.
    static std::uint8_t getDeviceId (int index);
    // Entry `index` as 4 bytes, least significant first (four zeros outside the table).
    static void getDeviceId_4Byte (int index, std::uint8_t* out);

    static int getPacketSize();
    static int getSizeSendbuffer();

    static std::uint32_t getBootRomDataAddress();
    static std::uint32_t getBootRomDataSize();
    static std::uint32_t getPresetRomDataAddress();
    static std::uint32_t getPresetRomDataSize();
    static std::uint32_t getMainRomDataAddress();
    static std::uint32_t getMainRomDataSize();
    static std::uint32_t getMainInfoRomDataAddress();
    static std::uint32_t getMainInfoRomDataSize();
    static std::uint32_t getFsRomDataAddress();
    static std::uint32_t getFsRomDataSize();
};
