#pragma once

#include <juce_core/juce_core.h>

#if JUCE_WINDOWS

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>
#include <mmsystem.h>

#include <functional>

// Where the WinMM ports say what went wrong (a send not made, an input error),
// a line each.
using WinMmLog = std::function<void (const juce::String&)>;

// The few WinMM calls the program's MIDI ports make, as a table: the default
// is winmm itself; a test puts a driver of its own behind the same calls.
struct WinMmApi
{
    // Each has the signature of the winmm call named.
    decltype (&midiOutGetNumDevs) outGetNumDevs;
    decltype (&midiOutGetDevCapsW) outGetDevCaps;
    decltype (&midiOutMessage) outMessage;
    decltype (&midiOutOpen) outOpen;
    decltype (&midiOutClose) outClose;
    decltype (&midiOutReset) outReset;
    decltype (&midiOutPrepareHeader) outPrepareHeader;
    decltype (&midiOutUnprepareHeader) outUnprepareHeader;
    decltype (&midiOutLongMsg) outLongMsg;
    decltype (&midiOutShortMsg) outShortMsg;

    decltype (&midiInGetNumDevs) inGetNumDevs;
    decltype (&midiInGetDevCapsW) inGetDevCaps;
    decltype (&midiInMessage) inMessage;
    decltype (&midiInOpen) inOpen;
    decltype (&midiInClose) inClose;
    decltype (&midiInStart) inStart;
    decltype (&midiInStop) inStop;
    decltype (&midiInReset) inReset;
    decltype (&midiInPrepareHeader) inPrepareHeader;
    decltype (&midiInUnprepareHeader) inUnprepareHeader;
    decltype (&midiInAddBuffer) inAddBuffer;

    // The driver makes every long buffer a System Exclusive message of its own,
    // adding F0 before a buffer that lacks it and F7 after one (Wine's ALSA
    // driver): a SysEx cannot be split over buffers there.
    bool eachBufferIsWholeSysEx = false;

    // winmm's own calls.
    static const WinMmApi& system();

    // A result's name and meaning for the log, e.g. "MIDIERR_NOTREADY (the
    // device is busy)".
    static juce::String describe (MMRESULT result);

    // The results that say the device is no longer there (unplugged, its
    // driver gone): nothing sent to it arrives any more.
    static bool meansDeviceGone (MMRESULT result);
};

#endif
