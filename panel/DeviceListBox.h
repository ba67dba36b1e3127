#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A MIDI device list: JUCE's ComboBox, read out by screen readers under the
// name its label shows ("Input Device") with the chosen device as its value.
// JUCE's own ComboBox gives the chosen item's text as the title, so a reader
// would hear "K4x Emulator, combo box" twice and never which list it is in.
class DeviceListBox : public juce::ComboBox
{
public:
    // `accessibleTitle` is the name beside the list, without its colon.
    DeviceListBox (const juce::String& componentName, const juce::String& accessibleTitle);

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
};
