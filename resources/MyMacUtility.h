#pragma once

#include "ResourceFolder.h"

#include <juce_core/juce_core.h>

// Result of loading one firmware image.
enum LoadResult : int
{
    loaded          = 0,  // found, digest matched, bytes copied to the destination
    resourceMissing = 1,  // no resource of that name and type "BIN"
    readFailed      = 2,  // digest matched, but reading the whole file failed
    digestMismatch  = 3,  // the file's MD5 digest text differs from the expected one
};

// Loading and MD5 verification of the firmware image resources. Stateless; the
// forms without a ResourceFolder use the program's own resource folder.
class MyMacUtility
{
public:
    MyMacUtility() = delete;

    // The digest is computed while streaming the file in pieces of this size.
    static constexpr int digestPieceSize = 1048576;

    // Finds, verifies, then reads the resource; `destination` changes only on `loaded`.
    static int loadBinaryData (const juce::String& name, const juce::String& expectedDigest, juce::MemoryBlock& destination);
    static int loadBinaryData (const ResourceFolder& resources, const juce::String& name,
                               const juce::String& expectedDigest, juce::MemoryBlock& destination);

    // True when the MD5 digest text (32 lowercase hex characters) of the resource
    // equals `expectedDigest` exactly, case included.
    static bool checkBinaryMD5 (const juce::String& name, const juce::String& expectedDigest);
    static bool checkBinaryMD5 (const ResourceFolder& resources, const juce::String& name, const juce::String& expectedDigest);
};
