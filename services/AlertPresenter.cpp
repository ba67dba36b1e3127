#include "AlertPresenter.h"

#include "../text/UpdateTexts.h"

#include <algorithm>

AlertPresenter::~AlertPresenter() = default;

void AlertPresenter::showMessageBox (juce::MessageBoxIconType icon, const juce::String& title,
                                     const juce::String& message)
{
    juce::AlertWindow::showMessageBox (icon, title, message, UpdateTexts::boxButton, nullptr);
}

void AlertPresenter::showMessageBoxAsync (juce::MessageBoxIconType icon, const juce::String& title,
                                          const juce::String& message, std::function<void()> onDismissed)
{
    // Built as JUCE's showMessageBoxAsync builds it, but kept track of, so that
    // it can be closed when the panel goes away.
    auto* box = juce::LookAndFeel::getDefaultLookAndFeel().createAlertWindow (title, message, UpdateTexts::boxButton, {}, {},
                                                                              icon, 1, nullptr);

    // Boxes closed since the last one was opened are gone from the list.
    openBoxes.erase (std::remove_if (openBoxes.begin(), openBoxes.end(),
                                     [] (const auto& b) { return b == nullptr; }),
                     openBoxes.end());
    openBoxes.emplace_back (box);

    juce::Component::SafePointer<juce::AlertWindow> watched (box);
    box->enterModalState (true,
                          juce::ModalCallbackFunction::create ([watched, onDismissed = std::move (onDismissed)] (int)
                          {
                              // A box closed by closeOpenBoxes() is deleted before this runs.
                              if (watched != nullptr)
                                  onDismissed();
                          }),
                          true);   // JUCE deletes it once the user has dismissed it
}

void AlertPresenter::closeOpenBoxes()
{
    for (auto& box : openBoxes)
        delete box.getComponent();   // ends its modal state; JUCE no longer owns it
    openBoxes.clear();
}
