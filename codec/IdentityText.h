#pragma once

#include "ReplyDecoder.h"

#include <juce_core/juce_core.h>

// What a device said of itself in its Identity reply, as the log, the command
// line and its JSON records show it. Bytes only, written in hex: nothing a
// device sends is ever printed as text.
class IdentityText
{
public:
    IdentityText() = delete;

    // "family 6E 00, member 00 00, revision 02 00 00 00" (revision "none" when
    // the reply carries none).
    static juce::String describe (const DecodedReply::Identity& identity);
    // Its revision bytes ("02 00 00 00"), or "none".
    static juce::String revision (const DecodedReply::Identity& identity);
    // Bytes as the log shows them: "6E 00".
    static juce::String hexBytes (const std::uint8_t* bytes, int size);
};
