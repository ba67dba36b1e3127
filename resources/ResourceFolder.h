#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The folder that holds the program's resource files: resource `name` of type
// "BIN" is the file `<name>.BIN` in it. The program uses the folder beside its
// executable (see applicationFolder); tests point it elsewhere or override the
// file access to simulate failures.
class ResourceFolder
{
public:
    explicit ResourceFolder (juce::File folder);
    virtual ~ResourceFolder() = default;

    // <executable folder>/../share/yorl-updater/firmware, the same in the build
    // tree and in an installed tree; the bundle's Resources folder on macOS.
    static juce::File applicationFolder();

    // The folder the resources are looked for in.
    juce::File getFolder() const;

    // The file name of resource `name` ("FS" -> "FS.BIN").
    static juce::String fileNameOf (const juce::String& name) { return name + ".BIN"; }

    // The file of the resource, or a default juce::File when there is none.
    virtual juce::File find (const juce::String& name) const;

    // A stream positioned at the file's start, or null when it cannot be opened.
    virtual std::unique_ptr<juce::InputStream> openForReading (const juce::File& file) const;

    // The whole file in memory; false when it cannot be read.
    virtual bool readWhole (const juce::File& file, juce::MemoryBlock& destination) const;

private:
    juce::File folder;
};
