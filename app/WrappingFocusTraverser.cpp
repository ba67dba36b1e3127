/*
 * Lets JUCE's traverser answer first and, when it has no further component, takes the first or
 * last one of the focus container.
 */
#include "WrappingFocusTraverser.h"

juce::Component* WrappingFocusTraverser::getNextComponent (juce::Component* current)
{
    if (auto* next = KeyboardFocusTraverser::getNextComponent (current))
        return next;
    // `current` must not be null; a container without focusable components gives null.
    const auto all = getAllComponents (current->findKeyboardFocusContainer());
    return all.empty() ? nullptr : all.front();
}

juce::Component* WrappingFocusTraverser::getPreviousComponent (juce::Component* current)
{
    if (auto* previous = KeyboardFocusTraverser::getPreviousComponent (current))
        return previous;
    const auto all = getAllComponents (current->findKeyboardFocusContainer());
    return all.empty() ? nullptr : all.back();
}
