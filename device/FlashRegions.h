#pragma once

#include <cstdint>

// One region of the device's flash and the firmware image the update writes
// to it. The image's file is `image` + ".BIN" among the program's resources;
// its expected digest is the build's (resources/ShippedFirmware.h, made from
// the files in images/).
struct FlashRegion
{
    const char* name;              // "Fs", "Main", "MainInfo", "Preset", "Boot"
    std::uint32_t address, size;
    const char* image;             // the image's resource name ("FS", "MAIN_INFO"); null: never written
    bool writtenLast;              // erased first and written last (see the update's steps)
    // The texts of the image's boxes: missing, unreadable, altered.
    const char* missingText;
    const char* readFailedText;
    const char* mismatchText;
};

// The device's flash regions: the one place where these facts are written
// (DeviceFirmData hands them out). Those with an image come first, in the
// order their images are loaded (FS, Main, MAIN_INFO, Preset). Plain C++
// without JUCE, so that the placeholder image generator (tools/) builds on
// its own from this header alone.
namespace FlashRegions
{
// Main is erased first and written last: until every other region has been
// written, the device holds no Main firmware at all.
inline constexpr FlashRegion table[] = {
    { "Fs",       0x1DD000, 0x623000, "FS",        false,
      "FS file doesn't exist.",       "Failed to load FS file.",       "Invalid FS file." },
    { "Main",     0x5B000,  0xBE000,  "Main",      true,
      "Main file doesn't exist.",     "Failed to load Main file.",     "Invalid Main file." },
    { "MainInfo", 0x119000, 0x1000,   "MAIN_INFO", false,
      "MainInfo file doesn't exist.", "Failed to load MainInfo file.", "Invalid MainInfo file." },
    { "Preset",   0x23000,  0x38000,  "Preset",    false,
      "Preset file doesn't exist.",   "Failed to load Preset file.",   "Invalid Preset file." },
    { "Boot",     0,        0x23000,  nullptr,     false, nullptr, nullptr, nullptr },
};
} // namespace FlashRegions
