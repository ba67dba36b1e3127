#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A control's value as screen readers get it: a text that the reader cannot
// change (the control is changed its own way, if at all).
class ReadOnlyTextValue : public juce::AccessibilityTextValueInterface
{
public:
    explicit ReadOnlyTextValue (std::function<juce::String()> currentText);

    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override;
    void setValueAsString (const juce::String&) override {}

private:
    std::function<juce::String()> currentText;
};
