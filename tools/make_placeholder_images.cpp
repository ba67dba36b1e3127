// Writes the placeholder firmware images shipped in images/.
//
// We have no vendor firmware, so the program ships deterministic stand-ins: each
// image starts with a readable 32-byte tag and continues with a xorshift32
// sequence seeded from its name, so every byte value (bit 7 set or not) occurs.
// Sizes fit the flash regions; FS and Main are not multiples of the 4096-byte
// packet, MAIN_INFO fills its region exactly and Preset is a whole number of packets.
//
// With "full", FS and Main fill their whole regions: images for testing
// full-size updates, not shipped.
//
// usage: make_placeholder_images <output folder> [full]
//
// The images and their regions are the device's table (device/FlashRegions.h,
// plain C++: this builds on its own, without the program's library or JUCE).
#include "../device/FlashRegions.h"

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace
{
struct Image { const char* name; std::size_t size; };

// For each region with an image, in the table's order (FS, Main, MAIN_INFO,
// Preset): the shipped image's size, and whether the full-size one fills the
// region.
struct Size { std::size_t shipped; bool fullFillsRegion; };
constexpr Size sizes[] = { { 300000, true }, { 204923, true }, { 4096, false }, { 65536, false } };

constexpr std::size_t regionsWithAnImage()
{
    std::size_t count = 0;
    for (const auto& region : FlashRegions::table)
        count += region.image != nullptr ? 1 : 0;
    return count;
}
static_assert (std::size (sizes) == regionsWithAnImage(), "a size for each image of the device's table");

std::vector<Image> images (bool fullSize)
{
    std::vector<Image> result;
    for (const auto& region : FlashRegions::table)
    {
        if (region.image == nullptr)
            continue;
        const auto& size = sizes[result.size()];
        result.push_back ({ region.image, fullSize && size.fullFillsRegion ? region.size : size.shipped });
    }
    return result;
}

std::vector<unsigned char> makeImage (const Image& image)
{
    std::vector<unsigned char> bytes (image.size);
    char tag[33] = {};
    std::snprintf (tag, sizeof (tag), "YORL PLACEHOLDER %-15s", image.name);
    std::memcpy (bytes.data(), tag, std::min<std::size_t> (32, bytes.size()));

    std::uint32_t state = 2463534242u;
    for (const char* c = image.name; *c != 0; ++c)
        state = state * 31u + static_cast<unsigned char> (*c);

    for (std::size_t i = 32; i < bytes.size(); ++i)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = static_cast<unsigned char> (state >> 24);
    }
    return bytes;
}
} // namespace

int main (int argc, char** argv)
{
    const bool fullSize = argc == 3 && std::strcmp (argv[2], "full") == 0;
    if (argc != 2 && ! fullSize)
    {
        std::fprintf (stderr, "usage: %s <output folder> [full]\n", argv[0]);
        return 2;
    }

    for (const auto& image : images (fullSize))
    {
        const auto path = std::string (argv[1]) + "/" + image.name + ".BIN";
        const auto bytes = makeImage (image);
        std::FILE* file = std::fopen (path.c_str(), "wb");
        if (file == nullptr || std::fwrite (bytes.data(), 1, bytes.size(), file) != bytes.size())
        {
            std::fprintf (stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::fclose (file);
    }
    return 0;
}
