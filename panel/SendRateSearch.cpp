/*
 * Lowers the send rate when packets longer than any answered so far keep going unanswered, and
 * words the change for the user. sent() takes the outcome of each send and keeps the rate, the
 * longest answered packet and the run of losses between calls. When it returns true the rate has
 * changed, and the Change it filled in can go to describe().
 */
#include "SendRateSearch.h"

SendRateSearch::SendRateSearch (int fixedBytesPerSecond) : rate (juce::jmax (0, fixedBytesPerSecond)), fixed (rate > 0) {}

bool SendRateSearch::sent (int wireBytes, bool answered, Change* change)
{
    if (answered)
    {
        longestCarried = juce::jmax (longestCarried, wireBytes);
        unansweredInARow = 0;
        return false;
    }
    // A loss that pacing cannot explain: the link has carried as long a packet at this rate.
    if (fixed || wireBytes <= longestCarried || rate == slowestRate)
        return false;
    if (++unansweredInARow < unansweredSendsToLower)
        return false;

    // Full speed (0) drops to firstRate; any other rate is halved, but not below slowestRate. The
    // old rate and the count are captured here because both are overwritten next.
    const Change made { rate == 0 ? firstRate : juce::jmax (slowestRate, rate / 2), rate, wireBytes, unansweredInARow,
                        longestCarried };
    rate = made.bytesPerSecond;
    unansweredInARow = 0;
    if (change != nullptr)
        *change = made;
    return true;
}

juce::String SendRateSearch::describe (const Change& c)
{
    const auto carried = c.longestCarried > 0 ? "longer than any that got through (" + juce::String (c.longestCarried) + " bytes)"
                                              : juce::String ("and none as long has got through yet");
    const auto before = c.previousBytesPerSecond > 0 ? "at " + juce::String (c.previousBytesPerSecond) + " bytes a second"
                                                     : juce::String ("at full speed");
    // Lines of at most 80 columns, as everything the program prints.
    return "Sending no faster than " + juce::String (c.bytesPerSecond) + " bytes a second from now on:\n"
         + juce::String (c.unansweredSends) + " sends in a row of a " + juce::String (c.packetBytes)
         + "-byte packet went unanswered " + before + ",\n" + carried
         + "\n(a MIDI interface that drops bytes of long messages).";
}
