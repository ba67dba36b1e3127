#include "DeviceListBox.h"

#include "ReadOnlyTextValue.h"

namespace
{
// JUCE's combo box handler (role, actions, expanded state), titled by the
// component's title instead of its text.
class DeviceListAccessibility : public juce::AccessibilityHandler
{
public:
    explicit DeviceListAccessibility (juce::ComboBox& b)
        : AccessibilityHandler (b, juce::AccessibilityRole::comboBox,
                                juce::AccessibilityActions()
                                    .addAction (juce::AccessibilityActionType::press, [&b] { b.showPopup(); })
                                    .addAction (juce::AccessibilityActionType::showMenu, [&b] { b.showPopup(); }),
                                // The chosen device; the list is changed through its popup.
                                { std::make_unique<ReadOnlyTextValue> ([&b] { return b.getText(); }) }),
          box (b)
    {
    }

    juce::AccessibleState getCurrentState() const override
    {
        auto state = AccessibilityHandler::getCurrentState().withExpandable();
        return box.isPopupActive() ? state.withExpanded() : state.withCollapsed();
    }

    juce::String getHelp() const override { return box.getTooltip(); }

private:
    juce::ComboBox& box;
};
} // namespace

DeviceListBox::DeviceListBox (const juce::String& componentName, const juce::String& accessibleTitle)
    : ComboBox (componentName)
{
    setTitle (accessibleTitle);
}

std::unique_ptr<juce::AccessibilityHandler> DeviceListBox::createAccessibilityHandler()
{
    return std::make_unique<DeviceListAccessibility> (*this);
}
