#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// JUCE's keyboard focus order, going round: Tab on the last control comes back
// to the first, Shift-Tab on the first goes to the last, as in every dialog.
// JUCE's own traverser stops at either end.
class WrappingFocusTraverser : public juce::KeyboardFocusTraverser
{
public:
    juce::Component* getNextComponent (juce::Component* current) override;
    juce::Component* getPreviousComponent (juce::Component* current) override;
};
