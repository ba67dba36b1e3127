/*
 * Puts request kinds and Identity replies into short texts for those who report on an update, as
 * UpdateLog does with nameOf().
 */
#include "UpdateListener.h"

const char* UpdateListener::nameOf (Request request)
{
    switch (request)
    {
        case Request::identity:   return "identity";
        case Request::updateMode: return "update-mode";
        case Request::erase:      return "erase";
        case Request::code:       return "code";
        case Request::completion: return "completion";
    }
    // Reached only by a value that matches no case; without a default label, compilers can warn
    // when a new kind is left out.
    return "unknown";
}

// The group size of 1 puts a space between bytes: 0x41 and 0x0a give "41 0A".
juce::String UpdateListener::hexBytes (const std::uint8_t* bytes, int size)
{
    return juce::String::toHexString (bytes, size, 1).toUpperCase();
}

juce::String UpdateListener::describe (const DecodedReply::Identity& identity)
{
    return "family " + hexBytes (identity.family, 2) + ", member " + hexBytes (identity.member, 2) + ", revision " + revisionOf (identity);
}

juce::String UpdateListener::revisionOf (const DecodedReply::Identity& identity)
{
    return identity.revisionSize > 0 ? hexBytes (identity.revision, identity.revisionSize) : juce::String ("none");
}
