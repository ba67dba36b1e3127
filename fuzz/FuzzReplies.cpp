// Fuzz target: the device's replies as the panel's MIDI input receives them,
// any bytes, any size, in any order around the device's real answers, any
// delay, over any cable, with requests lost on the way, over a whole update
// against the emulated device on simulated time (see ReplyScript.h).
//
// Beyond the sanitizers' checks, every run must end by itself with exactly one
// box; and while every Status reply is the device's own and comes within its
// request's wait, "completed" must never be said over a flash that does not
// hold every image.
#include "ReplyScript.h"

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
    if (outcome.repliesWithinTheirWaits && outcome.boxes.front() == "Firmware update completed!"
        && outcome.wrongRegion != nullptr)
        fail ("\"completed\" over a flash that does not hold every image");
    return 0;
}
