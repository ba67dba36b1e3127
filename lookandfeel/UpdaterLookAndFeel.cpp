#include "UpdaterLookAndFeel.h"

UpdaterLookAndFeel::UpdaterLookAndFeel()
{
   #if JUCE_WINDOWS || JUCE_LINUX || JUCE_BSD
    const auto installed = juce::Font::findAllTypefaceNames();
    for (const auto* name : sansSerifChoices)
    {
        if (installed.contains (name))
        {
            setDefaultSansSerifTypefaceName (name);
            break;
        }
    }
   #endif
}

bool UpdaterLookAndFeel::showsFocusMark (const juce::Component& component)
{
    return component.isEnabled() && component.hasKeyboardFocus (false);
}

void UpdaterLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    LookAndFeel_V2::drawButtonBackground (g, button, backgroundColour, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    if (! showsFocusMark (button))
        return;

    // Inside the lozenge's outline, following its round ends.
    const auto area = button.getLocalBounds().toFloat().reduced (1.5f + focusMarkThickness / 2.0f);
    g.setColour (juce::Colour (focusMarkColour));
    g.drawRoundedRectangle (area, juce::jmin (area.getWidth(), area.getHeight()) / 2.0f, focusMarkThickness);
}

void UpdaterLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isMouseButtonDown,
                                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    LookAndFeel_V2::drawComboBox (g, width, height, isMouseButtonDown, buttonX, buttonY, buttonW, buttonH, box);
    if (! showsFocusMark (box))
        return;

    // Over the list's edge (where the classic look draws its own faint focus
    // outline), around the arrow button too.
    g.setColour (juce::Colour (focusMarkColour));
    g.drawRect (0, 0, width, height, (int) focusMarkThickness);
}

juce::Rectangle<float> UpdaterLookAndFeel::alertIconArea (const juce::Rectangle<int>& textArea)
{
    // A square in the icon column, level with the first line of text.
    constexpr float size = 48.0f;
    return { (float) textArea.getX() + (alertIconColumnWidth - size) / 2.0f - 8.0f, (float) textArea.getY(), size, size };
}

void UpdaterLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                       juce::TextLayout& textLayout)
{
    g.fillAll (alert.findColour (juce::AlertWindow::backgroundColourId));

    int iconSpaceUsed = 0;
    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        const auto area = alertIconArea (textArea);
        juce::Path icon;
        juce::Colour colour;
        char character = '?';

        // The classic look's shapes and colours, made opaque enough to read.
        if (alert.getAlertType() == juce::MessageBoxIconType::WarningIcon)
        {
            colour = juce::Colour (0xffe04040);
            character = '!';
            icon.addTriangle (area.getCentreX(), area.getY(), area.getRight(), area.getBottom(),
                              area.getX(), area.getBottom());
            icon = icon.createPathWithRoundedCorners (4.0f);
        }
        else
        {
            colour = alert.getAlertType() == juce::MessageBoxIconType::InfoIcon ? juce::Colour (0xff4a6ee0)
                                                                                  : juce::Colour (0xffb69900);
            character = alert.getAlertType() == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
            icon.addEllipse (area);
        }

        // The sign is cut out of the shape.
        juce::GlyphArrangement sign;
        sign.addFittedText (juce::Font (area.getHeight() * 0.7f, juce::Font::bold), juce::String::charToString (character),
                            area.getX(), area.getY() + area.getHeight() * 0.12f, area.getWidth(), area.getHeight() * 0.88f,
                            juce::Justification::centred, 1);
        sign.createPath (icon);
        icon.setUsingNonZeroWinding (false);
        g.setColour (colour);
        g.fillPath (icon);

        iconSpaceUsed = alertIconColumnWidth;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    const juce::Rectangle<int> textBounds (textArea.getX() + iconSpaceUsed, textArea.getY(),
                                           textArea.getWidth() - iconSpaceUsed, textArea.getHeight());
    textLayout.draw (g, textBounds.toFloat());

    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRect (0, 0, alert.getWidth(), alert.getHeight());
}
