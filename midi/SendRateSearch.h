#pragma once

#include <juce_core/juce_core.h>

// How fast the update sends its Code packets. Many USB-to-DIN MIDI interfaces
// take bytes faster than the cable carries them (3,125 bytes a second) and drop
// what does not fit their small buffer, without telling anyone: every packet
// longer than that buffer then arrives broken and goes unanswered, however
// often it is sent. Sent no faster than the cable carries it, the same packet
// gets through whole.
//
// The search starts at full speed (the output takes each packet as fast as it
// can) and lowers the rate only on the pattern such an interface makes: two
// sends of one packet in a row go unanswered at the current rate, and the
// packet is longer than any the link has carried at that rate (a packet as
// long as one already carried is lost on the way, which a slower rate would
// not cure). Then it goes to a little under the cable's rate, and halves from
// there each time the pattern comes again, down to `slowestRate`; it never
// goes faster again. A rate given by the user is kept and nothing is searched.
class SendRateSearch
{
public:
    static constexpr int firstRate = 3000;     // a little under classic DIN MIDI's 3,125 bytes a second
    static constexpr int slowestRate = 300;    // a tenth of DIN MIDI's
    static constexpr int unansweredSendsToLower = 2;

    // `fixedBytesPerSecond` > 0: the user's rate, kept for the whole update.
    explicit SendRateSearch (int fixedBytesPerSecond = 0);

    // The rate the next sends keep to; 0: as fast as the output takes them.
    int bytesPerSecond() const noexcept { return rate; }
    bool isSearching() const noexcept { return ! fixed; }

    // A lowering of the rate and what caused it.
    struct Change
    {
        int bytesPerSecond = 0, previousBytesPerSecond = 0;
        int packetBytes = 0;        // of the packet that went unanswered (F0 to F7)
        int unansweredSends = 0;    // of it in a row at the previous rate
        int longestCarried = 0;     // the longest packet carried at the previous rate; 0: none
    };

    // After a send of a Code packet of `wireBytes` bytes (F0 to F7) and its
    // wait: answered or not. True when the rate is lowered from the next send
    // on; `change` then says how and why.
    bool sent (int wireBytes, bool answered, Change* change = nullptr);

    // Why the rate was lowered, for people: one sentence.
    static juce::String describe (const Change& change);

private:
    int rate = 0;
    bool fixed = false;
    int longestCarried = 0;   // at the current rate or faster (a slower rate carries it too)
    int unansweredInARow = 0;
};
