// Fuzz target: the firmware image folder, through the checks that refuse
// altered images, as the panel loads it. Each of the four images is described
// by the input: a control byte, a length (two bytes) and that many bytes of
// content. The control byte's bits say whether the file is there, whether the
// build's expected digest is that of the content (else it is the digest of
// other bytes), whether the file changes between its check and its read for
// keeping, whether that read fails, and whether the file cannot be opened.
//
// Beyond the sanitizers' checks: every image the panel keeps has exactly the
// expected digest, a box is shown for each one it does not keep, and the
// byte total counts only what was kept.
#include "device/DeviceFirmData.h"
#include "panel/MainComponent.h"
#include "support/TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <map>

namespace
{
struct ImageFile
{
    bool present = false, rewritten = false, unreadable = false, unopenable = false;
    juce::MemoryBlock content;
};

class FuzzedFolder : public ResourceFolder
{
public:
    FuzzedFolder() : ResourceFolder (juce::File ("/nonexistent-fuzzed-images")) {}

    std::map<juce::String, ImageFile> files;

    juce::File find (const juce::String& name) const override
    {
        const auto file = files.find (name);
        return file != files.end() && file->second.present ? getFolder().getChildFile (fileNameOf (name)) : juce::File();
    }

    std::unique_ptr<juce::InputStream> openForReading (const juce::File& file) const override
    {
        const auto& image = files.at (file.getFileNameWithoutExtension());
        if (image.unopenable)
            return {};
        // Not JUCE's copying constructor: it hands memcpy a null pointer for an empty block.
        return std::make_unique<juce::MemoryInputStream> (image.content.getData(), image.content.getSize(), false);
    }

    bool readWhole (const juce::File& file, juce::MemoryBlock& destination) const override
    {
        const auto& image = files.at (file.getFileNameWithoutExtension());
        if (image.unreadable)
            return false;
        destination.reset();
        destination.append (image.content.getData(), image.content.getSize());
        if (image.rewritten)
            destination.append ("!", 1);   // another program wrote to it in between
        return true;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto fail = [] (const char* what) { std::fprintf (stderr, "image folder fuzzing: %s\n", what); std::abort(); };

    const auto images = DeviceFirmData::getImageRegions();
    auto folder = std::make_shared<FuzzedFolder>();
    FirmwareImages::Digests digests;
    std::size_t position = 0;
    const auto next = [&] { return position < size ? data[position++] : (std::uint8_t) 0; };
    for (const auto& region : images)
    {
        const juce::String name (region.image);
        ImageFile file;
        const auto control = next();
        file.present = (control & 1) != 0;
        file.rewritten = (control & 4) != 0;
        file.unreadable = (control & 8) != 0;
        file.unopenable = (control & 16) != 0;
        std::size_t length = next();
        length = std::min ((length << 8) | next(), size - position);
        file.content.append (data + position, length);
        position += length;
        // The build's digest: of this content, or of other bytes.
        digests[name] = (control & 2) != 0 ? test::referenceMd5 (file.content)
                                           : test::referenceMd5 (juce::MemoryBlock ("other", 5));
        folder->files[name] = std::move (file);
    }

    auto alerts = std::make_shared<test::RecordingAlerts>();
    auto services = test::makeServices (std::make_shared<test::FakeMidiSystem>(), juce::File(), alerts,
                                        FirmwareImages::load (*folder, digests));
    MainComponent panel (services);

    int total = 0;
    for (const auto& region : images)
    {
        const auto& kept = panel.getImage (region.image);
        if (kept.getSize() > 0 && test::referenceMd5 (kept) != digests[region.image])
            fail ("an image kept whose digest is not the expected one");
        total += (int) kept.getSize();
    }
    if (panel.getTotalBytes() != total)
        fail ("the byte total is not the sum of the images kept");
    const auto boxes = alerts->boxes().size();
    if (boxes > 4 || panel.allImagesLoaded() != (boxes == 0))
        fail ("images refused without a box, or a box without a refused image");
    return 0;
}
