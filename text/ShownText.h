#pragma once

#include <juce_core/juce_core.h>

// Text the program did not write itself (a port's name from the system or a
// device's driver, anything a device says) made fit to show a person, on a
// terminal, in the window or in the update log. Any local program can name its
// MIDI ports as it likes: a name is shown, never obeyed.
//
// Every control character becomes U+FFFD, the mark terminals and the window
// already show for bytes that are not text (invalid UTF-8 becomes U+FFFD where
// names enter): C0 and DEL (a terminal obeys ESC sequences, CR and LF rewrite
// lines), C1 (CSI, OSC and the rest, obeyed by some terminals as they are),
// the bidi controls (they reorder what follows on the line) and the line and
// paragraph separators. Everything else, any script or emoji, shows as it is.
//
// Machine-readable output (the JSON records) and the identifiers that select a
// port carry the exact text instead.
class ShownText
{
public:
    static constexpr juce::juce_wchar replacement = 0xfffd;

    // The characters a person is never handed as they are.
    static bool isControl (juce::juce_wchar c) noexcept;

    // `text` with every control character replaced.
    static juce::String visible (const juce::String& text);

    // A name for a line: visible(), and at most `maximum` characters, a
    // longer name cut to end with "…". The default keeps every ALSA name
    // (63 bytes at most) and Windows name (31 characters) whole.
    static constexpr int nameLength = 64;
    static juce::String name (const juce::String& name, int maximum = nameLength);

    // Lines the program wrote, which may quote outside text: visible() but
    // for the line breaks, which are the program's own.
    static juce::String lines (const juce::String& text);
};
