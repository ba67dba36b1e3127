// Fuzz target: the device's replies as the panel's MIDI input receives them,
// any bytes, any size, in any order around the device's real answers, any
// delay, over any cable, with requests lost on the way, over a whole update
// against the emulated device on simulated time (see ReplyScript.h).
//
// Beyond the sanitizers' checks, every run must end by itself with exactly one
// box; and while every Status reply is one the device sent (each request it
// receives answered once, in order, after any delay; any request or reply
// lost on the way; a copy of a reply at any delay), "completed" must never be
// said over a flash that does not hold every image. The one exception: a copy
// of a reply where a request was lost, which no count of replies tells from
// that request's own reply.
#include "ReplyScript.h"
#include "text/UpdateTexts.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto outcome = ReplyScript::run (data, size);
    const auto fail = [] (const char* what) { std::fprintf (stderr, "reply fuzzing: %s\n", what); std::abort(); };
    if (! outcome.ended)
        fail ("the update did not end by itself");
    if (outcome.boxes.size() != 1)
        fail ("the update did not end with exactly one box");
    if (outcome.onlyTheDevicesReplies && ! outcome.copyThenLoss && outcome.boxes.front() == UpdateTexts::completed
        && outcome.wrongRegion != nullptr)
        fail ("\"completed\" over a flash that does not hold every image");
    return 0;
}
