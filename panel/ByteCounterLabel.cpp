/*
 * Works out the spoken form from the label's current text whenever a screen reader asks: title and
 * value both go through `spokenText`, no copy is kept, and a text change only has to send an
 * event.
 */
#include "ByteCounterLabel.h"

#include "ReadOnlyTextValue.h"

namespace
{
class ByteCounterAccessibility : public juce::AccessibilityHandler
{
public:
    explicit ByteCounterAccessibility (juce::Label& l)
        : AccessibilityHandler (l, juce::AccessibilityRole::label, {},
                                { std::make_unique<ReadOnlyTextValue> ([&l] { return ByteCounterLabel::spokenText (l.getText()); }) }),
          label (l)
    {
    }

    juce::String getTitle() const override { return ByteCounterLabel::spokenText (label.getText()); }

private:
    juce::Label& label;
};
} // namespace

ByteCounterLabel::ByteCounterLabel (const juce::String& text) : Label (juce::String(), text) {}

juce::String ByteCounterLabel::spokenText (const juce::String& shownText)
{
    // "512/2048" splits into "512" and "2048"; "5/6/7" leaves "6/7" as the total, which fails the
    // digit test, so that text is returned unchanged.
    const auto written = shownText.upToFirstOccurrenceOf ("/", false, false);
    const auto total = shownText.fromFirstOccurrenceOf ("/", false, false);
    // `containsOnly` is true for an empty string, so "12/" is turned down by the `isNotEmpty`
    // test.
    const auto isNumber = [] (const juce::String& s) { return s.isNotEmpty() && s.containsOnly ("0123456789"); };
    if (! shownText.containsChar ('/') || ! isNumber (written) || ! isNumber (total))
        return shownText;
    return written + " of " + total + " bytes";
}

std::unique_ptr<juce::AccessibilityHandler> ByteCounterLabel::createAccessibilityHandler()
{
    return std::make_unique<ByteCounterAccessibility> (*this);
}

void ByteCounterLabel::textWasChanged()
{
    // Called on every change, including those made without a notification to
    // the label's listeners (the update sets it that way).
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}
