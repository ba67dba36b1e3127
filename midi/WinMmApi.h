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
    UINT (WINAPI* outGetNumDevs)();
    MMRESULT (WINAPI* outGetDevCaps) (UINT_PTR, LPMIDIOUTCAPSW, UINT);
    MMRESULT (WINAPI* outMessage) (HMIDIOUT, UINT, DWORD_PTR, DWORD_PTR);
    MMRESULT (WINAPI* outOpen) (LPHMIDIOUT, UINT, DWORD_PTR, DWORD_PTR, DWORD);
    MMRESULT (WINAPI* outClose) (HMIDIOUT);
    MMRESULT (WINAPI* outReset) (HMIDIOUT);
    MMRESULT (WINAPI* outPrepareHeader) (HMIDIOUT, LPMIDIHDR, UINT);
    MMRESULT (WINAPI* outUnprepareHeader) (HMIDIOUT, LPMIDIHDR, UINT);
    MMRESULT (WINAPI* outLongMsg) (HMIDIOUT, LPMIDIHDR, UINT);
    MMRESULT (WINAPI* outShortMsg) (HMIDIOUT, DWORD);

    UINT (WINAPI* inGetNumDevs)();
    MMRESULT (WINAPI* inGetDevCaps) (UINT_PTR, LPMIDIINCAPSW, UINT);
    MMRESULT (WINAPI* inMessage) (HMIDIIN, UINT, DWORD_PTR, DWORD_PTR);
    MMRESULT (WINAPI* inOpen) (LPHMIDIIN, UINT, DWORD_PTR, DWORD_PTR, DWORD);
    MMRESULT (WINAPI* inClose) (HMIDIIN);
    MMRESULT (WINAPI* inStart) (HMIDIIN);
    MMRESULT (WINAPI* inStop) (HMIDIIN);
    MMRESULT (WINAPI* inReset) (HMIDIIN);
    MMRESULT (WINAPI* inPrepareHeader) (HMIDIIN, LPMIDIHDR, UINT);
    MMRESULT (WINAPI* inUnprepareHeader) (HMIDIIN, LPMIDIHDR, UINT);
    MMRESULT (WINAPI* inAddBuffer) (HMIDIIN, LPMIDIHDR, UINT);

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
