#include "MyMacUtility.h"

#include "Md5Digest.h"

namespace
{
const ResourceFolder& applicationResources()
{
    static const ResourceFolder resources (ResourceFolder::applicationFolder());
    return resources;
}

// MD5 of the stream's first `length` bytes, read in pieces of at most
// digestPieceSize. Empty when the stream ends or fails before `length`: a file
// that changed while it was read must not be hashed in a loop or half.
juce::String md5DigestText (juce::InputStream* stream, juce::int64 length)
{
    Md5Digest digest;
    juce::HeapBlock<char> piece ((size_t) juce::jmin<juce::int64> (juce::jmax<juce::int64> (length, 1),
                                                                  MyMacUtility::digestPieceSize));
    for (juce::int64 offset = 0; offset < length;)
    {
        const auto wanted = (int) juce::jmin<juce::int64> (MyMacUtility::digestPieceSize, length - offset);
        const int got = stream->read (piece.get(), wanted);
        if (got <= 0)
            return {};
        if (! digest.update (piece.get(), (size_t) got))
            return {};
        offset += got;
    }
    return digest.finish();
}
} // namespace

int MyMacUtility::loadBinaryData (const juce::String& name, const juce::String& expectedDigest, juce::MemoryBlock& destination)
{
    return loadBinaryData (applicationResources(), name, expectedDigest, destination);
}

int MyMacUtility::loadBinaryData (const ResourceFolder& resources, const juce::String& name,
                                  const juce::String& expectedDigest, juce::MemoryBlock& destination)
{
    const auto file = resources.find (name);
    if (file == juce::File())
        return resourceMissing;

    if (! checkBinaryMD5 (resources, name, expectedDigest))
        return digestMismatch;

    juce::MemoryBlock contents;
    if (! resources.readWhole (file, contents))
        return readFailed;

    // The bytes kept are the bytes sent to the device: they must be the bytes
    // whose digest matched. A file replaced or rewritten between the check and
    // this read would otherwise be flashed unverified.
    juce::MemoryInputStream kept (contents, false);
    if (md5DigestText (&kept, (juce::int64) contents.getSize()) != expectedDigest)
        return digestMismatch;

    destination = std::move (contents);
    return loaded;
}

bool MyMacUtility::checkBinaryMD5 (const juce::String& name, const juce::String& expectedDigest)
{
    return checkBinaryMD5 (applicationResources(), name, expectedDigest);
}

bool MyMacUtility::checkBinaryMD5 (const ResourceFolder& resources, const juce::String& name, const juce::String& expectedDigest)
{
    const auto file = resources.find (name);
    if (file == juce::File())
        return false;

    // A file that cannot be opened counts as empty: its digest is that of no
    // bytes, which matches no shipped image.
    auto stream = resources.openForReading (file);
    const juce::int64 length = stream != nullptr ? juce::jmax<juce::int64> (0, stream->getTotalLength()) : 0;

    const auto digestText = md5DigestText (stream.get(), length);
    return digestText.isNotEmpty() && digestText == expectedDigest;
}
