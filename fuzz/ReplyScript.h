#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// The device's replies scripted by bytes from outside, for the fuzz target of
// the reply path and the program that makes its seeds.
//
// A whole update of small images (a dozen exchanges) runs in the panel
// against an emulated device; every request
// the panel sends is answered, from inside the send, as the script says. For
// each request the script gives one action byte (modulo 7):
//   0  silence (also what an exhausted script gives)
//   1  the device's own replies
//   2  one message of the script's bytes instead
//   3  the device's replies with one byte changed (an index byte, a value byte)
//   4  a message of the script's bytes, then the device's replies
//   5  the device's replies, then a message of the script's bytes
//   6  the device's replies twice
// A message of the script's bytes is a length byte (0 means 256) and that
// many bytes, delivered as they are: any status, any size, F7 or not.
namespace ReplyScript
{
struct Outcome
{
    bool ended = false;                          // the worker ended by itself
    std::vector<juce::String> boxes;             // the texts of the boxes shown
    const char* wrongRegion = nullptr;           // after "completed": a region the flash does not hold, or null
    std::vector<std::vector<std::uint8_t>> requests;      // every request the panel sent, in order
    std::vector<std::vector<std::uint8_t>> repliesSent;   // every message delivered, in order
};

// Runs one update under the script (the calling thread is JUCE's message thread).
Outcome run (const std::uint8_t* script, std::size_t size);
}   // namespace ReplyScript
