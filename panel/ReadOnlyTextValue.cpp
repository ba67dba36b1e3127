/*
 * Calls the stored function on each read, so no text is cached here.
 */
#include "ReadOnlyTextValue.h"

ReadOnlyTextValue::ReadOnlyTextValue (std::function<juce::String()> text) : currentText (std::move (text)) {}

juce::String ReadOnlyTextValue::getCurrentValueAsString() const
{
    return currentText();
}
