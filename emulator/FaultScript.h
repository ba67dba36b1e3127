#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Faults the emulated device injects into its answers, chosen by request.
//
// Text form (for the command line), rules separated by commas or spaces:
//   ACTION:KIND#N[xCOUNT][=VALUE]
// ACTION  drop | lose | status | delay | dup | noise | other-input
//         (drop: the device acts on the request but its reply is lost;
//          lose: the request is lost on the way, the device never sees it;
//          dup: a second copy of the reply comes VALUE ms after the first,
//          as from a device that answers twice or a path that doubles it)
// KIND    any | identity | update-mode | erase | code | completion
// N       the first request of that kind it applies to (1-based); COUNT requests
//         of that kind from there (default 1)
// VALUE   the status to answer (status; an Identity request is always answered
//         with the identity) or the delay in ms (delay, dup)
// Examples: "drop:code#3x6" drops the replies to six sends of the third Code
// packet; "status:erase#1=255" answers the first erase with status 255;
// "delay:code#5=1500,lose:code#6" answers the fifth Code packet 1.5 s late and
// loses the sixth (the first resend of the fifth, when the updater resends).
struct FaultScript
{
    enum class RequestKind { any, identity, updateMode, erase, code, completion, unknown };
    enum class Action { drop, lose, status, delay, duplicate, noise, otherInput };

    struct Rule
    {
        Action action;
        RequestKind kind;
        int first = 1;     // 1-based occurrence among requests of `kind`
        int count = 1;
        int value = 0;     // status, or delay in ms
    };

    std::vector<Rule> rules;

    // Parses the text form; false (with `error` set) on a malformed rule.
    static bool parse (const juce::String& text, FaultScript& script, juce::String& error);

    static juce::String kindName (RequestKind kind);
};
