#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MainComponent;

// The program's one window: the product string and " Updater" as its title,
// the updater panel as its whole content.
class HelloWorldWindow : public juce::DocumentWindow
{
public:
    HelloWorldWindow();
    // Takes ownership of `panel` (tests and the demo build their own).
    explicit HelloWorldWindow (MainComponent* panel);
    ~HelloWorldWindow() override;

    void closeButtonPressed() override;
};
