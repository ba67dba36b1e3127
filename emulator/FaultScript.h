#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Faults the emulated device injects into its answers, chosen by request.
//
// Text form (for the command line), rules separated by commas or spaces:
//   ACTION:KIND#N[xCOUNT][=VALUE]
// ACTION  drop | lose | status | delay | dup | noise | other-input | restart |
//         restart-after | restart-silent | restart-after-silent | kill
//         (drop: the device acts on the request but its reply is lost;
//          lose: the request is lost on the way, the device never sees it;
//          dup: a second copy of the reply comes VALUE ms after the first,
//          as from a device that answers twice or a path that doubles it;
//          restart: the device loses power just before carrying out the
//          request, restart-after just after carrying it out (a Code packet
//          written, an erase done), before its reply; either way it comes
//          back VALUE ms later (default 1000) with its flash as it was, what
//          reached it meanwhile lost, and update mode forgotten: it answers
//          the Identity request, and Erase, Code and Completion requests get
//          status 11 until it accepts an Update-mode request again; the
//          -silent forms answer those with nothing instead;
//          kill: the program the device runs in is killed hard as the
//          request arrives, its flash (and request log) saved first where the
//          options say: the updater's own process in the demo, the device's
//          in device-emulator; a device without a way to save does nothing)
// KIND    any | identity | update-mode | erase | code | completion
// N       the first request of that kind it applies to (1-based); COUNT requests
//         of that kind from there (default 1)
// VALUE   the status to answer (status; an Identity request is always answered
//         with the identity), the delay in ms (delay, dup) or the time the
//         device is gone in ms (restart)
// Examples: "drop:code#3x6" drops the replies to six sends of the third Code
// packet; "status:erase#1=255" answers the first erase with status 255;
// "delay:code#5=1500,lose:code#6" answers the fifth Code packet 1.5 s late and
// loses the sixth (the first resend of the fifth, when the updater resends);
// "restart-after:code#40=500" writes the 40th Code packet, then the device is
// gone for half a second and comes back out of update mode.
struct FaultScript
{
    enum class RequestKind { any, identity, updateMode, erase, code, completion, unknown };
    enum class Action { drop, lose, status, delay, duplicate, noise, otherInput, restart, kill };

    static constexpr int defaultRestartMs = 1000;

    struct Rule
    {
        Action action;
        RequestKind kind;
        int first = 1;     // 1-based occurrence among requests of `kind`
        int count = 1;
        int value = 0;     // status, delay (delay, dup) or restart in ms
        bool afterCarryingOut = false;   // restart: after the request was carried out
        bool silentOutOfUpdateMode = false;   // restart: out of update mode it answers nothing
    };

    std::vector<Rule> rules;

    // Parses the text form; false (with `error` set) on a malformed rule.
    static bool parse (const juce::String& text, FaultScript& script, juce::String& error);

    static juce::String kindName (RequestKind kind);
};
