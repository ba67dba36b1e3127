#pragma once

#include "DeviceEmulator.h"

#include <memory>

// Command-line options shared by the stand-alone device emulator and the demo.
struct EmulatorCommandLine
{
    // Classic DIN MIDI: 31,250 baud, ten bits a byte.
    static constexpr int dinBytesPerSecond = 3125;

    DeviceEmulator::Options device;
    int replyDelayMs = 0;
    int linkBytesPerSecond = 0;   // the emulated cable's rate; 0: none
    int linkBufferBytes = 0;      // its interface's buffer towards the device; 0: unlimited
    juce::String portName = "K4x Emulator";
    juce::String rawMidiDevice;   // play behind this raw MIDI device instead of virtual ports
    juce::File flashOut;     // where to write the flash model at the end (optional)
    bool reopen = false;     // raw MIDI: wait for a device that went away to come back
    juce::File logOut;       // where to write the request log, as requests come and whole at the end (optional)
    bool help = false;
    bool rawMidiOptions = true;   // --rawmidi, --reopen and --check-flash: the stand-alone emulator's alone
    // --check-flash: no device, only what a saved flash holds of the images in
    // `images` (by default the program's own), region by region.
    juce::File checkFlash;
    juce::File images;


    // Parses argv[1..]; false with `error` set on a bad option.
    bool parse (const juce::StringArray& args, juce::String& error);

    // The emulator's options; the raw MIDI ones only `withRawMidi`.
    static juce::String usage (const juce::String& program, int defaultDelayMs, bool withRawMidi = true);

    // The device these options describe. Its kill faults write the results
    // (as at the end) and then end this process hard, as a kill would: no
    // destructor runs, nothing more is flushed. The options must outlive it.
    std::shared_ptr<DeviceEmulator> makeDevice() const;

    // Writes the flash model and the request log where asked; false on a write error.
    bool writeResults (const DeviceEmulator& emulator, juce::String& error) const;

    // Appends the requests received since the last call to the request log,
    // so that a test or a user can follow the exchange while it runs;
    // `written` counts the lines already there.
    void appendNewRequests (const DeviceEmulator& emulator, size_t& written) const;

    // One line of the request log.
    static juce::String logLine (const DeviceEmulator::Request& request);
};
