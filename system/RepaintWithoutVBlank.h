#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// Windows: JUCE 7.0.5 hands a window's repaints to the system only at a
// vertical blank, which it waits for with DXGI's WaitForVBlank. Where that call
// fails (Wine answers E_NOTIMPL, and so may a remote or virtual display) no
// window of the program is ever repainted after it first appears: the counter
// and the progress bar stand still and disabled buttons look enabled. This
// watches the window's vertical blanks and, while none comes, hands the
// repaints of every window of the program over itself, about 60 times a
// second. Where vertical blanks come it does nothing. Elsewhere (Linux, macOS)
// JUCE repaints without it, and it is not made.
class RepaintWithoutVBlank : private juce::Timer
{
public:
    // For `window` (which must outlive the result); null where not needed.
    static std::unique_ptr<RepaintWithoutVBlank> attach (juce::Component& window);

    explicit RepaintWithoutVBlank (juce::Component& window);

private:
    void timerCallback() override;

    juce::VBlankAttachment vblank;
    double lastVBlankMs;
};
