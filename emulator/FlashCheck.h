#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// What a device's flash holds of the images in a folder, region by region of
// the device's table: how the end-to-end tests judge an emulated device by its
// own record, without a copy of the region map of their own
// (`device-emulator --check-flash`).
class FlashCheck
{
public:
    enum class State { holdsImage, erased, firstPackets, differs, noImage };

    struct Region
    {
        juce::String image;
        std::uint32_t address = 0, size = 0;
        State state = State::differs;
        int packets = 0;        // firstPackets: how many of the image's packets are in place
        int imagePackets = 0;   // the image's packets in all
        std::uint32_t firstDifference = 0;   // differs: the flash address of the first byte that differs

        // "FS at 0x1DD000: holds its image" (or "erased", "holds the first 3 of
        // 1571 packets", "differs at 0x1DD010", "no image in the folder").
        juce::String line() const;
    };

    // Each region with an image, in the table's order. A region holds its
    // image when the image's bytes are at its start and the rest of the
    // region is erased (0xFF).
    static std::vector<Region> check (const std::vector<std::uint8_t>& flash, const juce::File& images);
    static bool allHoldTheirImages (const std::vector<Region>& regions);
};
