#include "HelloWorldWindow.h"

#include "../device/DeviceFirmData.h"
#include "../panel/MainComponent.h"
#include "../system/BlockedWindowClose.h"

HelloWorldWindow::HelloWorldWindow() : HelloWorldWindow (new MainComponent()) {}

HelloWorldWindow::HelloWorldWindow (MainComponent* panel)
    : DocumentWindow (myProduct + " Updater", juce::Colours::black,
                      DocumentWindow::minimiseButton | DocumentWindow::closeButton, true)
{
    // The panel was built (and its image boxes shown) before the window appears.
    setContentOwned (panel, true);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
    BlockedWindowClose::install (*this, [this] { closeButtonPressed(); });
}

HelloWorldWindow::~HelloWorldWindow() = default;

void HelloWorldWindow::closeButtonPressed()
{
    juce::JUCEApplication::quit();
}
