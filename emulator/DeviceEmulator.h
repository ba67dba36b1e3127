#pragma once

#include "FaultScript.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

// The device's side of the update protocol, on a model of its 8 MiB NOR flash.
// It starts as a programmed device (no byte is 0xFF), erases ranges to 0xFF, and
// accepts a Code packet only when its CRC is right, it lies inside the flash and
// it only clears bits (so writing over unerased flash fails, while a resend of
// the same data after a lost reply succeeds). A strict device refuses every
// write over flash that is not erased, a resend of written data included.
// Every request is logged, also one lost on the way.
//
// Thread-safe: handle() may run on one thread while another reads the log or flash.
class DeviceEmulator
{
public:
    static constexpr std::uint32_t flashSize = 0x800000;

    // Status bytes the device answers with besides 0 and 11.
    enum Status : int
    {
        ok               = 0,
        notInUpdateMode  = 11,
        badLength        = 0x20,
        badCrc           = 0x21,
        outOfRange       = 0x22,
        notErased        = 0x23,
        refused          = 255,    // a strict device's answer to a write over written flash
    };

    struct Options
    {
        std::uint32_t identity = 0x6E;   // family/member code in the Identity reply (LSB first)
        bool inUpdateMode = true;        // false: the Update-mode request gets status 11
        bool strict = false;             // a Code packet over unerased flash gets status 255
        std::vector<std::uint8_t> flash; // the flash to start from (a device's saved flash); empty: a fresh device
        bool backFromRestart = false;    // it starts out of update mode, as after a restart fault
        FaultScript faults;
        // What a kill fault does: saves what is to be kept and ends the
        // process at once. None: kill faults do nothing.
        std::function<void()> killProcess;
    };

    // One request as the device saw it.
    struct Request
    {
        FaultScript::RequestKind kind = FaultScript::RequestKind::unknown;
        std::uint32_t address = 0;        // erase and code
        std::uint32_t length = 0;         // erase size or code data length
        std::vector<std::uint8_t> bytes;  // the whole message, F0 … F7
        int status = -1;                  // status of the reply, -1 when none was sent
        bool replyDropped = false;
        bool lost = false;                // lost on the way: the device never saw it
        bool restarted = false;           // the device lost power at this request (a restart fault)
        bool whileGone = false;           // it came while the device was restarting: lost
    };

    // What the device sends back for one request, in order: noise, then the reply.
    struct Response
    {
        std::vector<juce::MidiMessage> noise;
        std::vector<juce::MidiMessage> replies;   // empty when the reply is dropped
        int delayMs = 0;
        int copyAfterMs = -1;                     // >= 0: a second copy of the reply, this long after it
        bool fromOtherInput = false;              // the reply comes out of another port
    };

    DeviceEmulator();
    explicit DeviceEmulator (Options options);

    // Plays one request from the updater; one that did not arrive whole (bytes
    // of it dropped on the way) is logged as lost and has no effect.
    // `arrivedMs` is when it reached the device (on the clock its replies are
    // timed by; a restart lasts from then), by default now in real time.
    Response handle (const juce::MidiMessage& request, bool arrivedWhole = true, double arrivedMs = -1.0);

    // True while the device is out of update mode after a restart.
    bool hasForgottenUpdateMode() const;

    // Back to a fresh device (the same options, a fresh device's flash, no
    // requests seen), without allocating its flash again: a fuzzer plays
    // thousands of devices a second.
    void reset();

    std::vector<Request> getLog() const;
    // The requests from the `first`-th on (none when there are no more).
    std::vector<Request> getLog (size_t first) const;
    std::vector<std::uint8_t> getFlash() const;
    // Part of it (as far as the flash goes), without copying all 8 MiB.
    std::vector<std::uint8_t> getFlash (std::uint32_t address, std::uint32_t length) const;
    // The flash content a fresh device starts with (deterministic, never 0xFF).
    static std::uint8_t initialFlashByte (std::uint32_t address);

    // Unpacks 8-to-7 packed data; returns the number of bytes written to dst.
    static int unpack87 (std::uint8_t* dst, const std::uint8_t* src, int packedLength);

private:
    Response handleLocked (const juce::MidiMessage& request, bool arrivedWhole, double arrivedMs, bool& kill);
    int play (Request& request, const std::uint8_t* payload, int size);
    int writeCodePacket (Request& request, const std::uint8_t* payload, int size);
    // A restart fault: the power goes at `atMs` and comes back the rule's time later.
    void loseUpdateMode (const FaultScript::Rule& restart, double atMs);
    // Address and length of an erase or a Code packet; false when the message is too short.
    static bool readTarget (Request& request, const std::uint8_t* payload, int size);
    const FaultScript::Rule* findRule (FaultScript::Action action, FaultScript::RequestKind kind, int occurrence) const;
    juce::MidiMessage statusReply (int status) const;
    juce::MidiMessage identityReply() const;

    Options options;
    mutable std::mutex lock;
    // The flash is kept by pages: a page still as a fresh device has it, one
    // erased, or one held in `flash`. Erasing marks pages and a reset marks
    // them all fresh; a page is filled in only when it is written or read (a
    // fuzzer resets and erases megabytes thousands of times a second).
    enum class PageState : std::uint8_t { fresh, erased, held };
    static constexpr std::uint32_t pageSize = 4096;
    mutable std::vector<std::uint8_t> flash;
    mutable std::vector<PageState> pages = std::vector<PageState> (flashSize / pageSize, PageState::held);
    void hold (std::uint32_t address, std::uint32_t length) const;   // fills in the pages of a range
    void erase (std::uint32_t address, std::uint32_t length);
    std::vector<Request> log;
    int occurrences[7] = {};   // requests seen per RequestKind
    // After a restart fault: gone until then, and out of update mode until an
    // Update-mode request is accepted (answering nothing there when silent).
    double goneUntilMs = -1.0;
    bool updateModeForgotten = false, silentOutOfUpdateMode = false;
};
