/*
 * Hashes data piece by piece and turns the result into hex text. The platform picks one of two
 * State structs with the same update and finish, and Md5Digest only forwards to it. In both, the
 * ok flag runs from setup through every update to finish, and once it is false nothing sets it
 * back.
 */
#include "Md5Digest.h"

#if JUCE_WINDOWS
 #include <windows.h>
 #include <bcrypt.h>
#else
 #include <openssl/evp.h>
#endif

namespace
{
juce::String hexText (const unsigned char* bytes, size_t size)
{
    // Group size 0 puts no spaces between the bytes, so 16 bytes give 32 characters.
    return juce::String::toHexString (bytes, (int) size, 0);
}
} // namespace

#if JUCE_WINDOWS

struct Md5Digest::State
{
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool ok = false;

    State()
    {
        // The && stops at the first failure, leaving `hash` null for the destructor to skip.
        ok = BCRYPT_SUCCESS (BCryptOpenAlgorithmProvider (&algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0))
          && BCRYPT_SUCCESS (BCryptCreateHash (algorithm, &hash, nullptr, 0, nullptr, 0, 0));
    }

    ~State()
    {
        // The hash goes before the provider it was created from.
        if (hash != nullptr)
            BCryptDestroyHash (hash);
        if (algorithm != nullptr)
            BCryptCloseAlgorithmProvider (algorithm, 0);
    }

    bool update (const void* data, size_t size)
    {
        // BCryptHashData takes a ULONG length: large pieces go in parts.
        auto* bytes = static_cast<PUCHAR> (const_cast<void*> (data));
        while (ok && size > 0)
        {
            // At most 1 GiB a turn: 2.5 GiB goes as 1, 1 and 0.5.
            const auto part = (ULONG) juce::jmin<size_t> (size, 1u << 30);
            ok = BCRYPT_SUCCESS (BCryptHashData (hash, bytes, part, 0));
            bytes += part;
            size -= part;
        }
        return ok;
    }

    juce::String finish()
    {
        unsigned char digest[16];
        if (! ok || ! BCRYPT_SUCCESS (BCryptFinishHash (hash, digest, sizeof (digest), 0)))
            return {};
        // The hash is spent: a later update returns false and a second finish gives empty text.
        ok = false;
        return hexText (digest, sizeof (digest));
    }
};

#else

struct Md5Digest::State
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // Must stay declared after `context`: members are initialised in declaration order, and this
    // reads it.
    bool ok = context != nullptr && EVP_DigestInit_ex (context, EVP_md5(), nullptr) == 1;

    ~State() { EVP_MD_CTX_free (context); }

    bool update (const void* data, size_t size)
    {
        ok = ok && EVP_DigestUpdate (context, data, size) == 1;
        return ok;
    }

    juce::String finish()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (! ok || EVP_DigestFinal_ex (context, digest, &length) != 1)
            return {};
        ok = false;
        return hexText (digest, length);
    }
};

#endif

Md5Digest::Md5Digest() : state (std::make_unique<State>()) {}
Md5Digest::~Md5Digest() = default;

bool Md5Digest::update (const void* data, size_t size) { return state->update (data, size); }
juce::String Md5Digest::finish()                        { return state->finish(); }
