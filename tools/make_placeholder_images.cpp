// Writes the placeholder firmware images shipped in images/.
//
// We have no vendor firmware, so the program ships deterministic stand-ins: each
// image starts with a readable 32-byte tag and continues with a xorshift32
// sequence seeded from its name, so every byte value (bit 7 set or not) occurs.
// Sizes fit the flash regions; FS and Main are not multiples of the 4096-byte
// packet, MAIN_INFO fills its region exactly and Preset is a whole number of packets.
//
// With "full", FS and Main fill their whole regions (6,434,816 and 778,240
// bytes): images for testing full-size updates, not shipped.
//
// usage: make_placeholder_images <output folder> [full]
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
struct Image { const char* name; std::size_t size; };

constexpr Image shippedImages[] = {
    { "FS",        300000 },
    { "Main",      204923 },
    { "MAIN_INFO",   4096 },
    { "Preset",     65536 },
};

constexpr Image fullSizeImages[] = {
    { "FS",        6434816 },
    { "Main",       778240 },
    { "MAIN_INFO",    4096 },
    { "Preset",      65536 },
};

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

    for (const auto& image : fullSize ? fullSizeImages : shippedImages)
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
