/*
 * Lists the WinMM devices and opens one by its identifier. Inputs and outputs go through the same
 * template, which asks the driver for each device's name and interface and keeps the WinMM number
 * beside them. Opening lists the devices afresh, finds the identifier and passes the number at
 * that index to the port class. Nothing is remembered between calls, since WinMM's numbers can
 * shift when devices come and go.
 */
#include "WinMmDeviceSystem.h"

#if JUCE_WINDOWS

#include "WinMmInputPort.h"
#include "WinMmOutputPort.h"

namespace
{
#ifndef DRV_QUERYDEVICEINTERFACE
 #define DRV_QUERYDEVICEINTERFACE     (DRV_RESERVED + 12)
 #define DRV_QUERYDEVICEINTERFACESIZE (DRV_RESERVED + 13)
#endif

// A device's interface name (its identifier), or empty when its driver has none.
template <typename Handle, typename Message>
juce::String interfaceOf (UINT deviceId, Message message)
{
    // The first query gives the name's size in bytes, the second the name itself. Both take the
    // device number in place of an open handle.
    ULONG size = 0;
    if (message ((Handle) (UINT_PTR) deviceId, DRV_QUERYDEVICEINTERFACESIZE, (DWORD_PTR) &size, 0) != MMSYSERR_NOERROR)
        return {};
    WCHAR name[512] = {};
    if (size == 0 || size >= sizeof (name)
        || message ((Handle) (UINT_PTR) deviceId, DRV_QUERYDEVICEINTERFACE, (DWORD_PTR) name, sizeof (name)) != MMSYSERR_NOERROR)
        return {};
    return juce::String (name);
}

// A name from the wide API, made valid: a lone half of a surrogate pair
// becomes U+FFFD, as invalid UTF-8 does in the names from ALSA.
juce::String fromWide (const WCHAR* text, int maxLength)
{
    // A surrogate pair is joined into one character: D83C DFB9 gives 10000 + (3C << 10) + 3B9 =
    // 1F3B9 (hex). The low half is consumed with the high one, and only looked at when it still
    // lies within the field.
    juce::String name;
    for (int i = 0; i < maxLength && text[i] != 0; ++i)
    {
        auto c = (juce::juce_wchar) text[i];
        const bool high = c >= 0xd800 && c < 0xdc00;
        if (high && i + 1 < maxLength && text[i + 1] >= 0xdc00 && text[i + 1] < 0xe000)
            c = 0x10000 + ((c - 0xd800) << 10) + ((juce::juce_wchar) text[++i] - 0xdc00);
        else if (c >= 0xd800 && c < 0xe000)
            c = 0xfffd;
        name += juce::String::charToString (c);
    }
    return name;
}

// The two arrays run in step, but an index need not equal the WinMM number: if device 0 is
// skipped, index 0 holds device 1.
struct Listed
{
    juce::Array<juce::MidiDeviceInfo> devices;
    juce::Array<UINT> deviceIds;   // the WinMM device of each
};

template <typename Caps, typename Handle, typename NumDevs, typename GetCaps, typename Message>
Listed list (NumDevs numDevs, GetCaps getCaps, Message message)
{
    juce::StringArray names, identifiers;
    Listed listed;
    const UINT count = numDevs();
    for (UINT i = 0; i < count; ++i)
    {
        Caps caps {};
        // Skipped before anything is added, so that names, identifiers and numbers stay in step.
        if (getCaps (i, &caps, sizeof (caps)) != MMSYSERR_NOERROR)
            continue;
        // The name field holds at most 31 characters and may lack its end.
        const auto name = fromWide (caps.szPname, MAXPNAMELEN);
        const auto identifier = interfaceOf<Handle> (i, message);
        names.add (name);
        identifiers.add (identifier.isNotEmpty() ? identifier : name);
        listed.deviceIds.add (i);
    }
    // Duplicates show only once the list is complete. Two devices "Synth" without interface names
    // get the identifiers "Synth" and "Synth-2", and listing order decides which one has the
    // suffix.
    names.appendNumbersToDuplicates (false, false, juce::CharPointer_UTF8 ("-"), juce::CharPointer_UTF8 (""));
    identifiers.appendNumbersToDuplicates (false, false, juce::CharPointer_UTF8 ("-"), juce::CharPointer_UTF8 (""));
    for (int i = 0; i < names.size(); ++i)
        listed.devices.add ({ names[i], identifiers[i] });
    return listed;
}

int indexOf (const Listed& listed, const juce::String& identifier)
{
    for (int i = 0; i < listed.devices.size(); ++i)
        if (listed.devices.getReference (i).identifier == identifier)
            return i;
    return -1;
}
} // namespace

// The table of calls is kept by reference and must outlive this object.
WinMmDeviceSystem::WinMmDeviceSystem (const WinMmApi& a, std::shared_ptr<PollClock> c, WinMmLog l)
    : api (a), clock (std::move (c)), log (std::move (l))
{
}

juce::Array<juce::MidiDeviceInfo> WinMmDeviceSystem::getInputDevices()
{
    return list<MIDIINCAPSW, HMIDIIN> (api.inGetNumDevs, api.inGetDevCaps, api.inMessage).devices;
}

juce::Array<juce::MidiDeviceInfo> WinMmDeviceSystem::getOutputDevices()
{
    return list<MIDIOUTCAPSW, HMIDIOUT> (api.outGetNumDevs, api.outGetDevCaps, api.outMessage).devices;
}

std::unique_ptr<MidiInputPort> WinMmDeviceSystem::openInput (const juce::String& identifier,
                                                             MidiInputPort::Callback& callback)
{
    const auto listed = list<MIDIINCAPSW, HMIDIIN> (api.inGetNumDevs, api.inGetDevCaps, api.inMessage);
    const int index = indexOf (listed, identifier);
    if (index < 0)
        return {};
    return WinMmInputPort::open (api, listed.deviceIds[index], callback, log);
}

std::unique_ptr<MidiOutputPort> WinMmDeviceSystem::openOutput (const juce::String& identifier)
{
    const auto listed = list<MIDIOUTCAPSW, HMIDIOUT> (api.outGetNumDevs, api.outGetDevCaps, api.outMessage);
    const int index = indexOf (listed, identifier);
    // The device may have been unplugged since the caller listed it.
    if (index < 0)
        return {};
    return WinMmOutputPort::open (api, listed.deviceIds[index], clock, log);
}

#endif
