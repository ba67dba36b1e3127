/*
 * Turns Space without modifiers into a click while enabled; TextButton handles the rest.
 */
#include "KeyboardTextButton.h"

bool KeyboardTextButton::keyPressed (const juce::KeyPress& key)
{
    if (isEnabled() && key == juce::KeyPress (juce::KeyPress::spaceKey))
    {
        triggerClick();
        return true;
    }
    return TextButton::keyPressed (key);
}
