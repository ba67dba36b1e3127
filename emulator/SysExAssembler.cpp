#include "SysExAssembler.h"

void SysExAssembler::feed (const juce::uint8* bytes, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const auto b = bytes[i];
        if (b >= 0xF8)
            continue;   // real-time bytes may appear anywhere

        if (b == 0xF0)
        {
            pending.clear();
            inSysEx = true;
        }
        else if (b == 0xF7)
        {
            if (inSysEx)
            {
                // The whole message as it came, F0 to F7: JUCE's createSysExMessage
                // would hand memcpy a null pointer for an empty one.
                pending.insert (pending.begin(), 0xF0);
                pending.push_back (0xF7);
                onMessage (juce::MidiMessage (pending.data(), (int) pending.size()));
            }
            inSysEx = false;
        }
        else if (b >= 0x80)
        {
            inSysEx = false;   // a new status byte ends an unterminated SysEx
        }
        else if (inSysEx)
        {
            pending.push_back (b);
        }
    }
}
