#include "HelloWorldWindow.h"

#include "WrappingFocusTraverser.h"
#include "../device/DeviceFirmData.h"
#include "../panel/MainComponent.h"
#include "../system/CloseFromOutside.h"
#include "../system/RepaintWithoutVBlank.h"

HelloWorldWindow::HelloWorldWindow() : HelloWorldWindow (new MainComponent()) {}

HelloWorldWindow::HelloWorldWindow (MainComponent* panel)
    : DocumentWindow (myProduct + " Updater", juce::Colours::black,
                      DocumentWindow::minimiseButton | DocumentWindow::closeButton, true)
{
    // The panel was built (and its image boxes shown) before the window appears.
    setContentOwned (panel, true);
    // A window that takes the focus itself shows none; one that does not
    // passes it to the first control that takes it.
    setWantsKeyboardFocus (false);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
    CloseFromOutside::install (*this, [this] { closeButtonPressed(); });
    repaints = RepaintWithoutVBlank::attach (*this);
    if (isShowing())
        grabKeyboardFocus();
    focusTaker.startTimer (50);
}

void HelloWorldWindow::FocusTaker::timerCallback()
{
    // 100 tries (5 s) at most: a window that never gets the focus (the user
    // went elsewhere first) is left alone.
    if (window.isActiveWindow() || ++tries > 100)
    {
        stopTimer();
        return;
    }
    if (window.isShowing() && juce::Component::getCurrentlyModalComponent() == nullptr)
    {
        window.toFront (true);
        window.grabKeyboardFocus();
    }
}

HelloWorldWindow::~HelloWorldWindow() = default;

void HelloWorldWindow::closeButtonPressed()
{
    juce::JUCEApplication::quit();
}

std::unique_ptr<juce::ComponentTraverser> HelloWorldWindow::createKeyboardFocusTraverser()
{
    return std::make_unique<WrappingFocusTraverser>();
}
