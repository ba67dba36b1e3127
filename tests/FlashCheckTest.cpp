// What the end-to-end tests read off an emulated device's saved flash, region
// by region (device-emulator --check-flash): they judge the device by it.
#include "device/DeviceFirmData.h"
#include "emulator/FlashCheck.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
using State = FlashCheck::State;

// The flash spans 8 MiB and starts with each byte at 0xFF, the value the check reports as erased.
std::vector<std::uint8_t> erasedFlash() { return std::vector<std::uint8_t> (0x800000, 0xFF); }

void write (std::vector<std::uint8_t>& flash, std::uint32_t address, const std::vector<std::uint8_t>& bytes, size_t count)
{
    // Clamps count to the bytes there are; address plus that count has to stay within the flash.
    std::copy (bytes.begin(), bytes.begin() + (std::ptrdiff_t) std::min (count, bytes.size()), flash.begin() + address);
}

// Every image where the update puts it.
std::vector<std::uint8_t> updatedFlash (const test::SmallImages& images)
{
    // Starting from erased flash leaves the rest of an image's last packet at 0xFF, which the
    // check expects there: a 0 in it costs FS that packet.
    auto flash = erasedFlash();
    for (const auto& region : images.regions)
        write (flash, region.address, region.bytes, region.bytes.size());
    return flash;
}
} // namespace

TEST (FlashCheck, SaysWhatEachRegionHolds)
{
    const auto& images = test::smallImages();   // FS 5000 bytes (2 packets), Main 9000, MAIN_INFO 100, Preset 4096
    const auto& fs = images.regions[0];
    const auto& main = images.regions[1];
    struct Case
    {
        const char* what;
        std::function<void (std::vector<std::uint8_t>&)> change;
        State fsState, mainState;
        bool allHold;
    };
    // The offsets turn on packets of 4096 bytes: FS's 5000 bytes reach into a second packet that
    // ends at 8192. Offset 6000 is past the image but inside that packet, so only the first packet
    // still holds; offset 9000 is past both packets, so the region counts as differing.
    const Case cases[] = {
        { "after a whole update", [] (auto&) {}, State::holdsImage, State::holdsImage, true },
        { "FS's first packet only", [&] (auto& f) { std::fill_n (f.begin() + fs.address + 4096, 4096, 0xFF); },
          State::firstPackets, State::holdsImage, false },
        { "Main erased", [&] (auto& f) { std::fill_n (f.begin() + main.address, 9000, 0xFF); },
          State::holdsImage, State::erased, false },
        { "a byte of Main changed", [&] (auto& f) { f[main.address + 5000] ^= 1; },
          State::holdsImage, State::differs, false },
        { "a byte after FS's image", [&] (auto& f) { f[fs.address + 6000] = 0; },
          State::firstPackets, State::holdsImage, false },
        { "a byte after FS's last packet", [&] (auto& f) { f[fs.address + 9000] = 0; },
          State::differs, State::holdsImage, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case changes its own fresh flash, so no damage carries over to the next.
        auto flash = updatedFlash (images);
        c.change (flash);
        const auto regions = FlashCheck::check (flash, images.folder.get());
        // Ends the test here if the count is off, since the lines below index the list.
        ASSERT_EQ (regions.size(), DeviceFirmData::getImageRegions().size());
        EXPECT_EQ (regions[0].image, "FS");
        EXPECT_EQ (regions[0].state, c.fsState) << regions[0].line();
        EXPECT_EQ (regions[1].state, c.mainState) << regions[1].line();
        EXPECT_EQ (FlashCheck::allHoldTheirImages (regions), c.allHold);
    }
}

TEST (FlashCheck, LinesNameTheRegionAndWhatItHolds)
{
    const auto& images = test::smallImages();
    auto flash = updatedFlash (images);
    std::fill_n (flash.begin() + images.regions[0].address + 4096, 4096, 0xFF);   // FS: one packet of two
    // Flipping a bit at offset 10 puts the first difference at 0x5B000 + 0xA, the 0x5B00A the line
    // must name.
    flash[images.regions[1].address + 10] ^= 1;                                   // Main: one byte
    std::fill_n (flash.begin() + images.regions[2].address, 100, 0xFF);            // MAIN_INFO: erased
    const auto regions = FlashCheck::check (flash, images.folder.get());
    EXPECT_EQ (regions[0].line(), "FS at 0x1DD000: holds the first 1 of 2 packets");
    EXPECT_EQ (regions[1].line(), "Main at 0x5B000: differs at 0x5B00A");
    EXPECT_EQ (regions[2].line(), "MAIN_INFO at 0x119000: erased");
    EXPECT_EQ (regions[3].line(), "Preset at 0x23000: holds its image");
}

TEST (FlashCheck, AMissingImageOrAShortFlashNeverHolds)
{
    test::TempFolder empty;
    // With no image files to compare with, even erased flash is reported as noImage, not as
    // erased.
    const auto none = FlashCheck::check (erasedFlash(), empty.get());
    for (const auto& region : none)
        EXPECT_EQ (region.state, State::noImage) << region.line();
    EXPECT_FALSE (FlashCheck::allHoldTheirImages (none));

    const auto& images = test::smallImages();
    auto flash = updatedFlash (images);
    // FS starts at 0x1DD000, above Main, MAIN_INFO and Preset, so the cut leaves those whole. The
    // ten bytes left of FS are less than one packet, hence differs and not firstPackets.
    flash.resize (images.regions[0].address + 10);   // a saved flash cut short inside FS
    const auto cut = FlashCheck::check (flash, images.folder.get());
    EXPECT_EQ (cut[0].state, State::differs);
    EXPECT_FALSE (FlashCheck::allHoldTheirImages (cut));
    // An empty list must not pass just because it has no region that fails.
    EXPECT_FALSE (FlashCheck::allHoldTheirImages ({}));
}
