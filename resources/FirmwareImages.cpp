/*
 * Loads the image of each region in the device's table, checks it against its expected digest and
 * keeps bytes and result together. load() is the only way to get a set and hands it out as const,
 * so its panels can share it without changing it. The lookups go by name through find() and
 * digestOf().
 */
#include "FirmwareImages.h"

#include "MyMacUtility.h"
#include "ShippedFirmware.h"
#include "../device/DeviceFirmData.h"

FirmwareImages::Digests FirmwareImages::shippedDigests()
{
    Digests shipped;
    for (const auto& image : ShippedFirmware::images)
        shipped[image.name] = image.md5;
    return shipped;
}

std::shared_ptr<const FirmwareImages> FirmwareImages::load (const ResourceFolder& resources, const Digests& digests)
{
    // The constructor is private, which std::make_shared could not reach.
    std::shared_ptr<FirmwareImages> set (new FirmwareImages());
    set->folder = resources.getFolder();
    set->digests = digests;
    for (const auto& region : DeviceFirmData::getImageRegions())
    {
        Loaded entry;
        entry.name = region.image;
        entry.result = MyMacUtility::loadBinaryData (resources, entry.name, set->digestOf (entry.name), entry.bytes);
        // A failed image is kept with its result and the loop goes on, so result() can tell what
        // went wrong with each.
        set->images.push_back (std::move (entry));
    }
    return set;
}

const FirmwareImages::Loaded* FirmwareImages::find (const juce::String& resourceName) const
{
    for (const auto& entry : images)
        if (entry.name == resourceName)
            return &entry;
    return nullptr;
}

const juce::MemoryBlock& FirmwareImages::image (const juce::String& resourceName) const
{
    // Static because a reference is returned: it must outlive the call.
    static const juce::MemoryBlock none;
    const auto* entry = find (resourceName);
    return entry != nullptr ? entry->bytes : none;
}

int FirmwareImages::result (const juce::String& resourceName) const
{
    const auto* entry = find (resourceName);
    return entry != nullptr ? entry->result : resourceMissing;
}

juce::String FirmwareImages::digestOf (const juce::String& resourceName) const
{
    const auto digest = digests.find (resourceName);
    return digest != digests.end() ? digest->second : juce::String();
}

bool FirmwareImages::allLoaded() const
{
    for (const auto& entry : images)
        if (entry.result != loaded)
            return false;
    return true;
}
