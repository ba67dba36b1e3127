#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The byte counter: shows "written/total" and is read out by screen readers as
// "written of total bytes", which a bare "394208/600000" does not say.
class ByteCounterLabel : public juce::Label
{
public:
    explicit ByteCounterLabel (const juce::String& text);

    // "written of total bytes" for the shown "written/total"; other texts as they are.
    static juce::String spokenText (const juce::String& shownText);

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void textWasChanged() override;
};
