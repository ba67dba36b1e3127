/*
 * Chooses the default typeface once, at construction, then restyles single controls as JUCE asks
 * for them to be painted. Buttons and lists are painted by LookAndFeel_V2 first and get the focus
 * ring on top. Labels and menu items go to LookAndFeel_V2 unless the font lacks a character of
 * their text, in which case FallbackText draws the text. Message boxes are painted here entirely,
 * with the icon and the text sharing the area that JUCE passes in.
 */
#include "UpdaterLookAndFeel.h"

#include "FallbackText.h"

UpdaterLookAndFeel::UpdaterLookAndFeel()
{
   #if JUCE_WINDOWS || JUCE_LINUX || JUCE_BSD
    const auto installed = juce::Font::findAllTypefaceNames();
    // The order of the list is the order of preference: the first installed name wins, and with
    // none installed JUCE's default stays.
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
    // The argument false leaves out focus held by a child component, so a parent is not marked
    // along with its child.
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
    // The stroke is centred on its path, so the inset of 1.5 + 2.0 / 2 = 2.5 puts the ring between
    // 1.5 and 3.5 pixels from the edge. A 50 by 24 button gives an area of 45 by 19 and a corner
    // radius of 9.5, which makes the ends half circles.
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
    // drawRect keeps its thickness inside the rectangle, so the mark takes the outermost 2 pixels
    // and is not clipped.
    g.drawRect (0, 0, width, height, (int) focusMarkThickness);
}

juce::Rectangle<float> UpdaterLookAndFeel::alertIconArea (const juce::Rectangle<int>& textArea)
{
    // A square in the icon column, level with the first line of text.
    constexpr float size = 48.0f;
    // The offset is (80 - 48) / 2 - 8 = 8: the icon covers 8 to 56 of the 80-pixel column, leaving
    // 24 pixels before the text.
    return { (float) textArea.getX() + (alertIconColumnWidth - size) / 2.0f - 8.0f, (float) textArea.getY(), size, size };
}

void UpdaterLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                       juce::TextLayout& textLayout)
{
    g.fillAll (alert.findColour (juce::AlertWindow::backgroundColourId));

    // Stays 0 for a box without an icon, so that its text gets the full width.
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
            // Rounded before the sign is added, as rounding afterwards would also bend the corners
            // of the "!".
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
        // For the 48-pixel icon the font is 33.6 high, in a box that starts 5.76 below the icon's
        // top and ends at its bottom, which sets the sign a little below the middle.
        sign.addFittedText (juce::Font (area.getHeight() * 0.7f, juce::Font::bold), juce::String::charToString (character),
                            area.getX(), area.getY() + area.getHeight() * 0.12f, area.getWidth(), area.getHeight() * 0.88f,
                            juce::Justification::centred, 1);
        // createPath appends the sign's outline to the shape already in the path. Under the
        // even-odd rule set next, a point inside both counts as outside, so the background shows
        // through there; non-zero winding could fill the sign in.
        sign.createPath (icon);
        icon.setUsingNonZeroWinding (false);
        g.setColour (colour);
        g.fillPath (icon);

        iconSpaceUsed = alertIconColumnWidth;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    // Moves the left edge and shrinks the width by the same amount, so the right edge stays where
    // JUCE laid it out.
    const juce::Rectangle<int> textBounds (textArea.getX() + iconSpaceUsed, textArea.getY(),
                                           textArea.getWidth() - iconSpaceUsed, textArea.getHeight());
    textLayout.draw (g, textBounds.toFloat());

    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRect (0, 0, alert.getWidth(), alert.getHeight());
}

void UpdaterLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto font = getLabelFont (label);
    // While a label is being edited its text editor shows the text, so drawing it here as well
    // would paint it twice.
    if (label.isBeingEdited() || FallbackText::fontHasAll (label.getText(), font))
        return LookAndFeel_V2::drawLabel (g, label);   // the usual case, JUCE's own fitting

    // As LookAndFeel_V2 draws a label, the text by runs of typefaces.
    g.fillAll (label.findColour (juce::Label::backgroundColourId));
    const auto alpha = label.isEnabled() ? 1.0f : 0.5f;
    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
    const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
    FallbackText::draw (g, label.getText(), font, area, label.getJustificationType());
    g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    g.drawRect (label.getLocalBounds());
}

void UpdaterLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                            const juce::String& text, const juce::String& shortcutKeyText,
                                            const juce::Drawable* icon, const juce::Colour* textColour)
{
    auto font = getPopupMenuFont();
    // An item 13 pixels high caps the font at 10. The capped font serves both the glyph test and
    // the drawing below.
    font.setHeight (juce::jmin (font.getHeight(), (float) area.getHeight() / 1.3f));   // as LookAndFeel_V2
    if (isSeparator || FallbackText::fontHasAll (text, font))
        return LookAndFeel_V2::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu,
                                                  text, shortcutKeyText, icon, textColour);

    // The item without its text (highlight, tick, arrow), then the text where
    // LookAndFeel_V2 puts it, in its colour.
    LookAndFeel_V2::drawPopupMenuItem (g, area, false, isActive, isHighlighted, isTicked, hasSubMenu, {},
                                       shortcutKeyText, icon, textColour);
    // An item's own colour replaces the menu's text colour, but the highlight colour overrides
    // both when the item is active.
    auto colour = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);
    if (isHighlighted && isActive)
        colour = findColour (juce::PopupMenu::highlightedTextColourId);
    g.setColour (isActive ? colour : colour.withMultipliedAlpha (0.3f));
    // Repeats the base's text margins. For an item of 200 by 22, reduced to 198 by 20, the tick
    // column takes 20 * 5 / 4 = 25 pixels; after the 3 at the right, 170 remain for the text. A
    // submenu's arrow takes its share first.
    auto r = area.reduced (1);
    r.removeFromLeft ((r.getHeight() * 5) / 4);
    if (hasSubMenu)
        r.removeFromRight ((int) (0.6f * font.getAscent()));
    r.removeFromRight (3);
    FallbackText::draw (g, text, font, r, juce::Justification::centredLeft);
}
