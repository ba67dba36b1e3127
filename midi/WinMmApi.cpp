/*
 * Fills the table of WinMM calls with winmm's own functions and puts result codes into words. The
 * table is built once and shared, together with the answer to whether the program runs on Wine.
 * Callers use one helper for log text and the other to decide whether a failure means that the
 * device has gone.
 */
#include "WinMmApi.h"

#if JUCE_WINDOWS

namespace
{
// Wine's ntdll exports its version; Windows' does not.
bool runningOnWine()
{
    const auto ntdll = GetModuleHandleW (L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress (ntdll, "wine_get_version") != nullptr;
}
} // namespace

const WinMmApi& WinMmApi::system()
{
    // Filled by position, so the order must be that of the struct's members. Several neighbours
    // share a signature (midiInStart, midiInStop, midiInReset), and a swap among them would still
    // compile.
    static const WinMmApi api {
        midiOutGetNumDevs, midiOutGetDevCapsW, midiOutMessage, midiOutOpen, midiOutClose, midiOutReset,
        midiOutPrepareHeader, midiOutUnprepareHeader, midiOutLongMsg, midiOutShortMsg,
        midiInGetNumDevs, midiInGetDevCapsW, midiInMessage, midiInOpen, midiInClose, midiInStart, midiInStop,
        midiInReset, midiInPrepareHeader, midiInUnprepareHeader, midiInAddBuffer,
        runningOnWine()
    };
    return api;
}

juce::String WinMmApi::describe (MMRESULT result)
{
    // MMSYSERR and MIDIERR codes are distinct numbers of one type, so one switch serves both. A
    // code without a case keeps its number: 1000 gives "MMRESULT 1000".
    switch (result)
    {
        case MMSYSERR_NOERROR:      return "MMSYSERR_NOERROR";
        case MMSYSERR_ERROR:        return "MMSYSERR_ERROR (unspecified error)";
        case MMSYSERR_BADDEVICEID:  return "MMSYSERR_BADDEVICEID (no such device)";
        case MMSYSERR_NOTENABLED:   return "MMSYSERR_NOTENABLED (driver not enabled)";
        case MMSYSERR_ALLOCATED:    return "MMSYSERR_ALLOCATED (the device is in use by another program)";
        case MMSYSERR_INVALHANDLE:  return "MMSYSERR_INVALHANDLE (the device's handle is no longer valid)";
        case MMSYSERR_NODRIVER:     return "MMSYSERR_NODRIVER (no driver for the device)";
        case MMSYSERR_NOMEM:        return "MMSYSERR_NOMEM (out of memory)";
        case MMSYSERR_NOTSUPPORTED: return "MMSYSERR_NOTSUPPORTED (not supported by the driver)";
        case MMSYSERR_INVALFLAG:    return "MMSYSERR_INVALFLAG (invalid flag)";
        case MMSYSERR_INVALPARAM:   return "MMSYSERR_INVALPARAM (the driver refused the buffer)";
        case MIDIERR_UNPREPARED:    return "MIDIERR_UNPREPARED (buffer not prepared)";
        case MIDIERR_STILLPLAYING:  return "MIDIERR_STILLPLAYING (a buffer is still in the driver)";
        case MIDIERR_NOTREADY:      return "MIDIERR_NOTREADY (the device is busy)";
        case MIDIERR_NODEVICE:      return "MIDIERR_NODEVICE (the device is gone)";
        default:                    return "MMRESULT " + juce::String ((int) result);
    }
}

bool WinMmApi::meansDeviceGone (MMRESULT result)
{
    // A busy or allocated device is not among these, because it is still there and a later call
    // may succeed.
    return result == MMSYSERR_NODRIVER || result == MMSYSERR_INVALHANDLE || result == MIDIERR_NODEVICE
        || result == MMSYSERR_BADDEVICEID || result == MMSYSERR_NOTENABLED;
}

#endif
