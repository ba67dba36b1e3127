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
    // Takes the keyboard focus once the window can have it. The image boxes
    // come before the window: closing one hands the focus to the root window
    // where no window manager is there to move it, and a window not yet
    // mapped when it asks cannot take it. So it asks again until it has it
    // (once: afterwards the user decides where the focus is).
    struct FocusTaker : juce::Timer
    {
        explicit FocusTaker (HelloWorldWindow& w) : window (w) {}
        void timerCallback() override;
        HelloWorldWindow& window;
        int tries = 0;
    };
    FocusTaker focusTaker { *this };
    std::unique_ptr<RepaintWithoutVBlank> repaints;   // Windows without vertical blanks
};
