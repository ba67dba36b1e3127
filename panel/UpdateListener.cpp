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
    return "unknown";
}

namespace
{
juce::String hex (const std::uint8_t* bytes, int size)
{
    return juce::String::toHexString (bytes, size, 1).toUpperCase();
}
} // namespace

juce::String UpdateListener::describe (const DecodedReply::Identity& identity)
{
    return "family " + hex (identity.family, 2) + ", member " + hex (identity.member, 2) + ", revision " + revisionOf (identity);
}

juce::String UpdateListener::revisionOf (const DecodedReply::Identity& identity)
{
    return identity.revisionSize > 0 ? hex (identity.revision, identity.revisionSize) : juce::String ("none");
}
