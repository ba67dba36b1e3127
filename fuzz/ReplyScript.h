#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// The device's replies scripted by bytes from outside, for the fuzz target of
// the reply path and the program that makes its seeds.
//
// A whole update of small images (a dozen exchanges, six packets) runs in the panel
// against an emulated device behind an emulated cable, on simulated time, with
// the program's own poll limits. The first byte chooses the cable and the
// device: its rate (byte % 7: none, 31,250, 3,125 (DIN), 1,500, 800, 500 or
// 300 bytes a second) and whether the device refuses to rewrite written
// flash (byte / 7 % 2) and the buffer of the interface before the cable
// (byte / 14 % 4: as large as needed, 256, 1,024 or 4,096 bytes; bytes that
// come while it is full are dropped, and their request never reaches the
// device whole, as from a cheap USB-to-DIN interface: the update lowers its
// rate then); the second the time the device takes for every request (byte ×
// 25 ms, up to 6.4 s: a steady slow device). Then each request the panel
// sends (whole, or in pieces once paced) takes an action byte (modulo 8) and
// a delay byte (the device answers delay² × 60,000 / 255² ms later still, up
// to 60 s):
//   0  the request is lost on the way (the device never sees it)
//   1  the device's own replies (also what an exhausted script gives)
//   2  the device acts, but its reply is lost
//   3  one message of the script's bytes instead of the reply
//   4  the device's replies with one byte changed (an index byte, a value byte)
//   5  a message of the script's bytes, then the device's replies
//   6  the device's replies, then a message of the script's bytes
//   7  the device's replies, and a second copy of them a byte's delay later
//      (delay² × 60,000 / 255² ms), holding back no later reply
// A message of the script's bytes is a length byte (0 means 256) and that
// many bytes, delivered as they are: any status, any size, F7 or not.
namespace ReplyScript
{
struct Outcome
{
    bool ended = false;                          // the worker ended by itself
    std::vector<juce::String> boxes;             // the texts of the boxes shown
    const char* wrongRegion = nullptr;           // after "completed": a region the flash does not hold, or null
    // True when every Status reply the panel could take was one the device
    // sent (unchanged; late, lost or copied as may be): "completed" must then
    // mean a right flash. A forged reply is beyond what any updater can tell
    // apart from the real one; so is a copy that stands in for the reply to a
    // request lost on the way (`copyThenLoss`).
    bool onlyTheDevicesReplies = true;
    // A copy of a reply came, and a request was lost on the way at or after
    // it: the copy may have been taken for the lost request's reply, which no
    // count of replies can tell (Status replies carry no sequence number).
    bool copyThenLoss = false;
    std::vector<std::vector<std::uint8_t>> requests;      // every request the panel sent, in order
    std::vector<std::vector<std::uint8_t>> repliesSent;   // every message delivered, in order
};

// Runs one update under the script (the calling thread is JUCE's message thread).
Outcome run (const std::uint8_t* script, std::size_t size);
}   // namespace ReplyScript
