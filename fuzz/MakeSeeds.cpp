// Writes the fuzz targets' seed corpora from a real exchange between the panel
// and the emulated device: a whole update where the device answers every
// request, replayed as the reply target's script (the device's own replies,
// and the same replies as the script's bytes); the requests of that exchange
// as a raw MIDI stream; the shipped images' first bytes as an image folder;
// the command lines a user types.
//
// usage: fuzz-seeds FOLDER   (writes FOLDER/replies, FOLDER/sysex, ...)
#include "ReplyScript.h"
#include "device/DeviceFirmData.h"
#include "resources/ResourceFolder.h"
#include "text/UpdateTexts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
using Bytes = std::vector<std::uint8_t>;

void write (const juce::File& folder, const juce::String& name, const Bytes& bytes)
{
    folder.createDirectory();
    folder.getChildFile (name).replaceWithData (bytes.data(), bytes.size());
}

Bytes concatenated (const std::vector<Bytes>& messages, size_t count)
{
    Bytes all;
    for (size_t i = 0; i < std::min (count, messages.size()); ++i)
        all.insert (all.end(), messages[i].begin(), messages[i].end());
    return all;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: fuzz-seeds FOLDER\n";
        return 2;
    }
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    // The real exchange: no cable, the device answers every request at once.
    // A script: the cable and device, the device's steady delay, then an
    // action and a delay byte per request.
    const auto answering = [] (size_t requests, std::uint8_t setup, std::uint8_t steady = 0)
    {
        Bytes script { setup, steady };
        for (size_t i = 0; i < requests; ++i)
            script.insert (script.end(), { 1, 0 });
        return script;
    };
    const auto answerAll = answering (200, 0);
    const auto real = ReplyScript::run (answerAll.data(), answerAll.size());
    if (real.boxes != std::vector<juce::String> { UpdateTexts::completed })
    {
        std::cerr << "fuzz-seeds: the real exchange did not complete\n";
        return 1;
    }
    const auto requests = real.requests.size();
    const auto replies = out.getChildFile ("replies");
    write (replies, "answered", answering (requests, 0));
    write (replies, "answered-over-din-strict", answering (requests, 2 + 7));
    write (replies, "steady-slow-device", answering (requests, 0, 140));   // 3.5 s for every request
    write (replies, "answered-at-300-bytes-a-second", answering (requests, 6));
    Bytes asBytes { 0, 0 };   // each reply as a message of the script's own bytes
    for (const auto& reply : real.repliesSent)
    {
        asBytes.insert (asBytes.end(), { 3, 0, (std::uint8_t) reply.size() });
        asBytes.insert (asBytes.end(), reply.begin(), reply.end());
    }
    write (replies, "replies-as-bytes", asBytes);
    write (replies, "silent-after-identity", Bytes { 0, 0, 1, 0 });
    // Request k's action byte is at 2 + 2k: the Identity request is 0, the
    // Update-mode request 1, the two erases 2 and 3, the first Code packet 4.
    auto duplicated = answering (requests, 0);
    duplicated[2 + 2 * 7] = 7;   // a Code packet answered twice, the copy 0.9 s later
    const std::ptrdiff_t copyDelayByte = 2 + 2 * 7 + 2;   // after the Code packet's action and delay bytes
    duplicated.insert (duplicated.begin() + copyDelayByte, 31);
    write (replies, "duplicate-reply", duplicated);
    auto lateThenLost = answering (requests, 2);   // over DIN
    lateThenLost[2 + 2 * 4 + 1] = 60;              // the first Code packet answered 3.3 s late
    lateThenLost[2 + 2 * 8] = 0;                   // and a later request lost
    write (replies, "late-reply-then-a-loss-over-din", lateThenLost);
    auto completionLost = answering (requests, 0, 1);     // every reply 25 ms late
    const auto last = 2 + 2 * (requests - 1);
    completionLost[last - 2 + 1] = 60;                    // the last packet answered 3.3 s late
    completionLost[last] = 0;                             // then a request lost (the resend, or the marker)
    write (replies, "late-last-packet-then-a-loss", completionLost);

    const auto sysex = out.getChildFile ("sysex");
    for (const std::uint8_t cut : { 0, 7, 200 })
    {
        Bytes stream { cut };
        const auto first = concatenated (real.requests, 6);   // Identity to the first Code packets
        stream.insert (stream.end(), first.begin(), first.end());
        write (sysex, "requests-cut-" + juce::String (cut), stream);
    }
    write (sysex, "replies", concatenated (real.repliesSent, 8));

    const auto commandLines = out.getChildFile ("command-line");
    const char* lines[] = { "--help", "--version", "--list\n--json", "--find", "--find\n--json", "--update",
                            "--update\n--all\n--json", "--update\n--port\nK4x Emulator",
                            "--update\n--input\nK4x\n--output\nEmulator\n--json", "--update\n--port" };
    int n = 0;
    for (const auto* line : lines)
        write (commandLines, "line-" + juce::String (++n), Bytes (line, line + std::strlen (line)));

    const auto images = out.getChildFile ("image-folder");
    Bytes folder;
    for (const auto& region : DeviceFirmData::getImageRegions())
    {
        juce::MemoryBlock image;
        ResourceFolder::applicationFolder().getChildFile (ResourceFolder::fileNameOf (region.image)).loadFileAsData (image);
        const auto length = std::min<size_t> (image.getSize(), 64);
        folder.insert (folder.end(), { 3, 0, (std::uint8_t) length });
        folder.insert (folder.end(), (const std::uint8_t*) image.getData(), (const std::uint8_t*) image.getData() + length);
    }
    write (images, "four-present", folder);
    return 0;
}
