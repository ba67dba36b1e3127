#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The program's default look: JUCE's classic look (LookAndFeel_V2), which the
// window's layout and colours were made for: dark text on the light grey panel,
// white lists with the grey arrow button, grey buttons, a title bar shaded from
// the window's black background and light message boxes with their usual icon.
//
// Its sans-serif typeface is Liberation Sans where it is installed (Debian's
// fonts-liberation2, which the program depends on): metric-compatible with
// Helvetica and Arial, it fits "Execute" on the 50-pixel button that JUCE's
// first Linux choice, DejaVu Sans, cuts to "Exec…". On Windows it is Arial,
// the system's own (Wine has no Arial but takes Liberation Sans from the
// machine it runs on; its own default face squeezes "Execute" as well).
// Elsewhere the system's default stays.
//
// The control that has the keyboard focus is marked by a ring inside its edge
// (buttons and lists alike, also the buttons of message boxes): the classic
// look only tints it, which on the grey buttons cannot be seen. Nothing else
// of the look changes.
//
// Message boxes draw their icon whole, inside the icon column at the box's
// left: the classic look draws it as a large translucent shape that runs off
// the box's top-left corner.
class UpdaterLookAndFeel : public juce::LookAndFeel_V2
{
public:
    UpdaterLookAndFeel();

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawComboBox (juce::Graphics& g, int width, int height, bool isMouseButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box) override;

    // Labels (a list's chosen name among them) and menu items draw each
    // character the typeface lacks with a fallback typeface (FallbackText).
    void drawLabel (juce::Graphics& g, juce::Label& label) override;
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;

    void drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                       juce::TextLayout& textLayout) override;

    // Where a message box's icon is drawn, inside the box.
    static juce::Rectangle<float> alertIconArea (const juce::Rectangle<int>& textArea);
    static constexpr int alertIconColumnWidth = 80;   // the column JUCE's AlertWindow keeps for it

    static constexpr const char* preferredSansSerif = "Liberation Sans";
   #if JUCE_WINDOWS
    static constexpr const char* sansSerifChoices[] = { "Arial", preferredSansSerif };
   #elif JUCE_LINUX || JUCE_BSD
    static constexpr const char* sansSerifChoices[] = { preferredSansSerif };
   #endif

private:
    // The focus mark: black, for the highest contrast both on the grey buttons
    // (5.3:1) and on the white lists and light grey panel.
    static constexpr juce::uint32 focusMarkColour = 0xff000000;
    static constexpr float focusMarkThickness = 2.0f;
    // Whether `component` shows the focus mark now.
    static bool showsFocusMark (const juce::Component& component);
};
