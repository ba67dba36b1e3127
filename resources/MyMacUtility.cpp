#include "MyMacUtility.h"

#include <openssl/evp.h>

#include <memory>

namespace
{
const ResourceFolder& applicationResources()
{
    static const ResourceFolder resources (ResourceFolder::applicationFolder());
    return resources;
}

struct DigestContextDeleter
{
    void operator() (EVP_MD_CTX* context) const { EVP_MD_CTX_free (context); }
};

// MD5 of the stream's first `length` bytes, read in pieces of at most
// digestPieceSize. Empty when the stream ends or fails before `length`: a file
// that changed while it was read must not be hashed in a loop or half.
juce::String md5DigestText (juce::InputStream* stream, juce::int64 length)
{
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context (EVP_MD_CTX_new());
    if (context == nullptr || EVP_DigestInit_ex (context.get(), EVP_md5(), nullptr) != 1)
        return {};

    juce::HeapBlock<char> piece ((size_t) juce::jmin<juce::int64> (juce::jmax<juce::int64> (length, 1),
                                                                  MyMacUtility::digestPieceSize));
    for (juce::int64 offset = 0; offset < length;)
    {
        const auto wanted = (int) juce::jmin<juce::int64> (MyMacUtility::digestPieceSize, length - offset);
        const int got = stream->read (piece.get(), wanted);
        if (got <= 0)
            return {};
        EVP_DigestUpdate (context.get(), piece.get(), (size_t) got);
        offset += got;
    }

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (EVP_DigestFinal_ex (context.get(), digest, &digestLength) != 1)
        return {};

    juce::String text;
    for (unsigned int i = 0; i < digestLength; ++i)
        text += juce::String::toHexString (digest[i]).paddedLeft ('0', 2);
    return text;
}
} // namespace

int MyMacUtility::loadBinaryData (juce::String name, juce::String expectedDigest, juce::MemoryBlock& destination)
{
    return loadBinaryData (applicationResources(), std::move (name), std::move (expectedDigest), destination);
}

int MyMacUtility::loadBinaryData (const ResourceFolder& resources, juce::String name,
                                  juce::String expectedDigest, juce::MemoryBlock& destination)
{
    const auto file = resources.find (name);
    if (file == juce::File())
        return resourceMissing;

    if (! checkBinaryMD5 (resources, name, expectedDigest))
        return digestMismatch;

    juce::MemoryBlock contents;
    if (! resources.readWhole (file, contents))
        return readFailed;

    destination = std::move (contents);
    return loaded;
}

bool MyMacUtility::checkBinaryMD5 (juce::String name, juce::String expectedDigest)
{
    return checkBinaryMD5 (applicationResources(), std::move (name), std::move (expectedDigest));
}

bool MyMacUtility::checkBinaryMD5 (const ResourceFolder& resources, juce::String name, juce::String expectedDigest)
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
