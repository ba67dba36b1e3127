#include "DeviceListBox.h"

namespace
{
// The chosen device, read-only: the list is changed through its popup.
class SelectedDeviceValue : public juce::AccessibilityTextValueInterface
{
public:
    explicit SelectedDeviceValue (juce::ComboBox& b) : box (b) {}

    bool isReadOnly() const override                 { return true; }
    juce::String getCurrentValueAsString() const override { return box.getText(); }
    void setValueAsString (const juce::String&) override {}

private:
    juce::ComboBox& box;
};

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
                                { std::make_unique<SelectedDeviceValue> (b) }),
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
