/*
 * Remembers whether the latest request was a full Code packet on its last permitted send, and
 * turns that into a hint if the update then ends by timing out.
 */
#include "LostPacketsHint.h"

LostPacketsHint::LostPacketsHint (int size, int sends) : packetSize (size), sendsPerPacket (sends) {}

void LostPacketsHint::requestSent (Request request, std::uint32_t, std::uint32_t length, int sendNumber)
{
    // Overwritten by every request, so a later or shorter one clears it.
    lastWasFullAtLastSend = request == Request::code && (int) length == packetSize && sendNumber >= sendsPerPacket;
}

void LostPacketsHint::updateEnded (End end, Failure failure, const juce::String&)
{
    hint = end == End::failed && failure == Failure::timeOut && lastWasFullAtLastSend;
}

juce::StringArray LostPacketsHint::lines() const
{
    if (! hint)
        return {};
    return { "Each of " + juce::String (sendsPerPacket) + " sends of a full packet went unanswered. If the MIDI",
             "interface loses long messages, try again slower: --max-rate 3000." };
}
