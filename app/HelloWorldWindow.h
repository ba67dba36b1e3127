#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class MainComponent;
class RepaintWithoutVBlank;

// The program's one window: the product string and " Updater" as its title,
// the updater panel as its whole content. The keyboard focus is on one of the
// panel's controls (the first one when the window opens), never on the window
// itself, and Tab goes round them.
class HelloWorldWindow : public juce::DocumentWindow
{
public:
    HelloWorldWindow();
    // Takes ownership of `panel` (tests and the demo build their own).
    explicit HelloWorldWindow (MainComponent* panel);
    ~HelloWorldWindow() override;

    void closeButtonPressed() override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

private:
    std::unique_ptr<RepaintWithoutVBlank> repaints;   // Windows without vertical blanks
};
