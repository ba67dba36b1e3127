/*
 * Maps a resource name to a file in one folder and reads it, as a stream or whole. Callers go
 * through find first and hand its result to openForReading or readWhole, which look up no names
 * themselves.
 */
#include "ResourceFolder.h"

#include "../system/ProgramLocation.h"
#include "ShippedFirmware.h"

ResourceFolder::ResourceFolder (juce::File f) : folder (std::move (f)) {}

juce::File ResourceFolder::applicationFolder()
{
   #if JUCE_MAC
    return juce::File::getSpecialLocation (juce::File::currentApplicationFile).getChildFile ("Contents/Resources");
   #else
    return ProgramLocation::executableFile()
               .getParentDirectory()
               .getChildFile (ShippedFirmware::resourceFolderFromExecutable);
   #endif
}

juce::File ResourceFolder::getFolder() const
{
    return folder;
}

juce::File ResourceFolder::find (const juce::String& name) const
{
    const auto file = folder.getChildFile (fileNameOf (name));
    // A directory of that name counts as missing too.
    return file.existsAsFile() ? file : juce::File();
}

std::unique_ptr<juce::InputStream> ResourceFolder::openForReading (const juce::File& file) const
{
    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (stream->failedToOpen())
        return {};
    return stream;
}

bool ResourceFolder::readWhole (const juce::File& file, juce::MemoryBlock& destination) const
{
    // JUCE appends to the block, so `destination` should come in empty.
    return file.loadFileAsData (destination);
}
