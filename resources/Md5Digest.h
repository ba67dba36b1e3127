#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// An incremental MD5 (RFC 1321) from the system's own cryptography: OpenSSL's
// EVP interface on Linux, CNG (bcrypt) on Windows. Either is kept up by its
// maintainers and reads an image piece by piece, which JUCE's one-shot MD5
// of a whole block cannot.
class Md5Digest
{
public:
    Md5Digest();
    ~Md5Digest();

    // False once anything failed; the digest text is then empty.
    bool update (const void* data, size_t size);

    // The digest as 32 lowercase hex characters, or empty after a failure.
    // Ends the digest: nothing more may be added.
    juce::String finish();

private:
    struct State;
    std::unique_ptr<State> state;

    JUCE_DECLARE_NON_COPYABLE (Md5Digest)
};
