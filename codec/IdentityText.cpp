/*
 * Writes identity bytes as upper-case hex, with describe() building on the other two methods.
 */
#include "IdentityText.h"

juce::String IdentityText::hexBytes (const std::uint8_t* bytes, int size)
{
    // The group size of 1 puts a space between the bytes.
    return juce::String::toHexString (bytes, size, 1).toUpperCase();
}

juce::String IdentityText::describe (const DecodedReply::Identity& identity)
{
    return "family " + hexBytes (identity.family, 2) + ", member " + hexBytes (identity.member, 2) + ", revision "
         + revision (identity);
}

juce::String IdentityText::revision (const DecodedReply::Identity& identity)
{
    // Only the bytes the reply carried are shown, not the zeros that fill the rest.
    return identity.revisionSize > 0 ? hexBytes (identity.revision, identity.revisionSize) : juce::String ("none");
}
