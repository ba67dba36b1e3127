#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A TextButton that the keyboard presses as every desktop does: Space as well
// as Return, once it has the focus. JUCE's buttons take only Return.
class KeyboardTextButton : public juce::TextButton
{
public:
    using TextButton::TextButton;

    bool keyPressed (const juce::KeyPress& key) override;
};
