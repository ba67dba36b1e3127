#pragma once

#include "ResourceFolder.h"
#include "ShippedFirmware.h"

#include <juce_core/juce_core.h>

#include <memory>

// The four firmware images of one run, each loaded and verified against its
// expected digest once (MyMacUtility::loadBinaryData), then only read: every
// panel of a run shares one set, whatever the number of units, so a bench of
// 32 holds one copy of the bytes and hashes them once. What a unit sends is
// these bytes, the ones whose digest matched.
class FirmwareImages
{
public:
    // The expected digest text of each image: the build's constants unless
    // set otherwise (benchmarks load generated full-size images).
    struct Digests
    {
        juce::String fs = ShippedFirmware::fs;
        juce::String main = ShippedFirmware::main;
        juce::String mainInfo = ShippedFirmware::mainInfo;
        juce::String preset = ShippedFirmware::preset;

        bool operator== (const Digests& other) const
        {
            return fs == other.fs && main == other.main && mainInfo == other.mainInfo && preset == other.preset;
        }
    };

    // Loads the images in the load sequence's order: FS, Main, MAIN_INFO, Preset.
    static std::shared_ptr<const FirmwareImages> load (const ResourceFolder& resources, const Digests& digests);

    // Of "FS", "Main", "MAIN_INFO" or "Preset": the bytes (empty unless loaded)
    // and the LoadResult of its load.
    const juce::MemoryBlock& image (const juce::String& resourceName) const;
    int result (const juce::String& resourceName) const;

    // What the images were loaded from and checked against.
    const juce::File& getFolder() const noexcept    { return folder; }
    const Digests& getDigests() const noexcept      { return digests; }

private:
    FirmwareImages() = default;

    juce::File folder;
    Digests digests;
    juce::MemoryBlock fsImage, mainImage, mainInfoImage, presetImage, bootImage;
    int fsResult = 0, mainResult = 0, mainInfoResult = 0, presetResult = 0;
};
