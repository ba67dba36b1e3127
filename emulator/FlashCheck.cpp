/*
 * Compares a flash dump with the image files of a folder, one region of the device's table at a
 * time. check() measures how far the flash agrees with the image from the region's start, tests
 * whether the rest is erased (0xFF), and picks a state from the two. line() words that state for a
 * reader, and allHoldTheirImages() reduces the list to a yes or no.
 */
#include "FlashCheck.h"

#include "../device/DeviceFirmData.h"
#include "../resources/ResourceFolder.h"

#include <algorithm>

juce::String FlashCheck::Region::line() const
{
    const auto at = image + " at 0x" + juce::String::toHexString ((juce::int64) address).toUpperCase() + ": ";
    switch (state)
    {
        case State::holdsImage:   return at + "holds its image";
        case State::erased:       return at + "erased";
        case State::firstPackets: return at + "holds the first " + juce::String (packets) + " of " + juce::String (imagePackets) + " packets";
        case State::noImage:      return at + "no image in the folder";
        case State::differs:      break;
    }
    return at + "differs at 0x" + juce::String::toHexString ((juce::int64) firstDifference).toUpperCase();
}

std::vector<FlashCheck::Region> FlashCheck::check (const std::vector<std::uint8_t>& flash, const juce::File& images)
{
    const auto packet = (std::size_t) DeviceFirmData::getPacketSize();
    std::vector<Region> result;
    for (const auto& table : DeviceFirmData::getImageRegions())
    {
        Region region;
        region.image = table.image;
        region.address = table.address;
        region.size = table.size;

        juce::MemoryBlock file;
        // An unreadable file is a result of its own and does not end the check; the other regions
        // are still compared.
        if (! images.getChildFile (ResourceFolder::fileNameOf (region.image)).loadFileAsData (file))
        {
            region.state = State::noImage;
            result.push_back (region);
            continue;
        }
        const auto* image = static_cast<const std::uint8_t*> (file.getData());
        const auto imageSize = std::min<std::size_t> (file.getSize(), region.size);
        // Rounded up so that a partly filled last packet counts: with packets of 256 bytes, an
        // image of 1000 bytes takes 4.
        region.imagePackets = (int) ((imageSize + packet - 1) / packet);

        // Both ends are clamped to the dump, so a region beyond it has length 0 and no byte
        // outside is read.
        const auto start = std::min<std::size_t> (region.address, flash.size());
        const auto end = std::min<std::size_t> ((std::size_t) region.address + region.size, flash.size());
        const auto* bytes = flash.data() + start;
        const auto length = end - start;

        const auto erasedFrom = [&] (std::size_t from)
        {
            return std::all_of (bytes + std::min (from, length), bytes + length, [] (std::uint8_t b) { return b == 0xFF; });
        };
        std::size_t same = 0;
        while (same < imageSize && same < length && bytes[same] == image[same])
            ++same;

        // A fully matching image counts its short last packet too; otherwise only complete packets
        // count. With 256-byte packets, 700 matching bytes make 2, and the flash must then be
        // erased from byte 512.
        const auto wholePackets = same == imageSize ? (std::size_t) region.imagePackets : same / packet;
        // Tested first because erasedFrom() sees only the bytes present, and a region cut short
        // could otherwise pass as erased.
        if (length < region.size)
        {
            region.state = State::differs;   // the flash ends inside the region
            region.firstDifference = (std::uint32_t) (region.address + length);
        }
        else if (same == imageSize && erasedFrom (imageSize))
        {
            // Chosen ahead of "erased", so an image made up of 0xFF bytes counts as held.
            region.state = State::holdsImage;
        }
        else if (erasedFrom (0))
        {
            region.state = State::erased;
        }
        else if (wholePackets > 0 && erasedFrom (wholePackets * packet))
        {
            region.state = State::firstPackets;   // written so far, the rest still erased
            region.packets = (int) wholePackets;
        }
        else
        {
            region.state = State::differs;
            // If the image matches in full but what follows is not erased, this is the address
            // just past the image.
            region.firstDifference = (std::uint32_t) (region.address + same);
        }
        result.push_back (region);
    }
    return result;
}

bool FlashCheck::allHoldTheirImages (const std::vector<Region>& regions)
{
    // all_of is true for an empty list, so having no regions is ruled out separately. A region
    // without an image file also makes the answer false.
    return ! regions.empty()
        && std::all_of (regions.begin(), regions.end(), [] (const Region& r) { return r.state == State::holdsImage; });
}
