/*
 * Checks the encoding of the whole text first, then decodes it and stops at the first forbidden
 * character.
 */
#include "PeopleText.h"

#include "text/ShownText.h"

#include <utf8.h>

namespace test
{
std::string unfitForPeople (const std::string& bytes)
{
    // Must come before the loop, since utf8::next throws on malformed bytes.
    if (! utf8::is_valid (bytes.begin(), bytes.end()))
        return "not valid UTF-8";
    for (auto it = bytes.begin(); it != bytes.end();)
    {
        const auto c = (juce::juce_wchar) utf8::next (it, bytes.end());
        if (c != '\n' && ShownText::isControl (c))
            return "control character U+" + juce::String::toHexString ((int) c).paddedLeft ('0', 4).toStdString();
    }
    return {};
}
} // namespace test
