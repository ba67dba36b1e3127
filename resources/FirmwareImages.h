#pragma once

#include "ResourceFolder.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <vector>

// The firmware images of one run, one for each flash region that has one
// (DeviceFirmData's table), each loaded and verified against its expected
// digest once (MyMacUtility::loadBinaryData), then only read. Whoever builds
// a run's services loads them; every panel of the run shares the one set,
// whatever the number of units, so a bench of 32 holds one copy of the bytes
// and hashes them once. What a unit sends is these bytes, the ones whose
// digest matched.
class FirmwareImages
{
public:
    // The expected digest text of each image, by its resource name.
    using Digests = std::map<juce::String, juce::String>;
    // The build's: the digests of the images it ships.
    static Digests shippedDigests();

    // Loads every image of the device's table, in the table's order (FS,
    // Main, MAIN_INFO, Preset). An image without a digest in `digests` is
    // taken for altered.
    static std::shared_ptr<const FirmwareImages> load (const ResourceFolder& resources,
                                                       const Digests& digests = shippedDigests());

    // Of an image of the table ("FS", ...): the bytes (empty unless loaded)
    // and the LoadResult of its load; of any other name, nothing and
    // resourceMissing.
    const juce::MemoryBlock& image (const juce::String& resourceName) const;
    int result (const juce::String& resourceName) const;
    bool allLoaded() const;

    // What the images were loaded from and checked against.
    const juce::File& getFolder() const noexcept    { return folder; }
    const Digests& getDigests() const noexcept      { return digests; }
    // The digest `resourceName` was checked against; empty when it had none.
    juce::String digestOf (const juce::String& resourceName) const;

private:
    FirmwareImages() = default;

    struct Loaded
    {
        juce::String name;
        juce::MemoryBlock bytes;
        int result = 0;
    };
    const Loaded* find (const juce::String& resourceName) const;

    juce::File folder;
    Digests digests;
    std::vector<Loaded> images;   // in the table's order
};
