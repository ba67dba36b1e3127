/*
 * Turns the text form of fault rules into FaultScript::rules. parse() splits the text into tokens,
 * cuts each at its separators, looks the names up in the tables below, and checks the parts
 * together before it adds a rule. It stops at the first bad token, leaving the rules already added
 * in the script. Injecting the faults is left to whoever reads the rules.
 */
#include "FaultScript.h"

namespace
{
// Enumerators are stored as int so that actions and request kinds can share one table type and one
// lookUp(), whose -1 for "not found" matches no enumerator.
struct Named { const char* name; int value; };

constexpr Named actions[] = {
    { "drop", (int) FaultScript::Action::drop },     { "lose", (int) FaultScript::Action::lose },
    { "status", (int) FaultScript::Action::status },
    { "delay", (int) FaultScript::Action::delay },   { "dup", (int) FaultScript::Action::duplicate },
    { "noise", (int) FaultScript::Action::noise },
    { "other-input", (int) FaultScript::Action::otherInput },
    { "restart", (int) FaultScript::Action::restart },
    { "kill", (int) FaultScript::Action::kill },
};

// The forms of a restart: before or after carrying out the request, and
// what the device answers out of update mode afterwards.
struct RestartForm { const char* name; bool after, silent; };
// Only plain "restart" is also in `actions`; the other three names are known from this table
// alone.
constexpr RestartForm restartForms[] = {
    { "restart", false, false }, { "restart-after", true, false },
    { "restart-silent", false, true }, { "restart-after-silent", true, true },
};

constexpr Named kinds[] = {
    { "any", (int) FaultScript::RequestKind::any },               { "identity", (int) FaultScript::RequestKind::identity },
    { "update-mode", (int) FaultScript::RequestKind::updateMode }, { "erase", (int) FaultScript::RequestKind::erase },
    { "code", (int) FaultScript::RequestKind::code },             { "completion", (int) FaultScript::RequestKind::completion },
};

template <size_t N>
int lookUp (const Named (&table)[N], const juce::String& name)
{
    for (const auto& entry : table)
        if (name == entry.name)
            return entry.value;
    return -1;
}

bool isNumber (const juce::String& text)
{
    // Digits only: signs, spaces and hexadecimal are refused, and so is empty text.
    return text.isNotEmpty() && text.containsOnly ("0123456789");
}
} // namespace

bool FaultScript::parse (const juce::String& text, FaultScript& script, juce::String& error)
{
    script.rules.clear();
    // Each character of the second argument separates on its own, so "a, b" yields an empty token
    // between comma and space, removed below. Empty text is valid and gives no rules.
    auto tokens = juce::StringArray::fromTokens (text, ", ", "");
    tokens.removeEmptyStrings();

    for (const auto& token : tokens)
    {
        // "drop:code#3x6" is cut into action "drop", kind "code", first "3" and count "6". If a
        // separator is absent, the part before it is the whole remaining text and the part after
        // it is empty, which is how a rule without a count or a value is recognised.
        const auto actionName = token.upToFirstOccurrenceOf (":", false, false);
        auto rest = token.fromFirstOccurrenceOf (":", false, false);
        const auto kindName = rest.upToFirstOccurrenceOf ("#", false, false);
        rest = rest.fromFirstOccurrenceOf ("#", false, false);

        // The value is cut off before the "x" is looked for, so that only the occurrence and the
        // count are left to split.
        const auto valueText = rest.fromFirstOccurrenceOf ("=", false, false);
        rest = rest.upToFirstOccurrenceOf ("=", false, false);
        const auto firstText = rest.upToFirstOccurrenceOf ("x", false, false);
        const auto countText = rest.fromFirstOccurrenceOf ("x", false, false);

        int action = lookUp (actions, actionName);
        const RestartForm* restart = nullptr;
        for (const auto& form : restartForms)
            if (actionName == form.name)
                restart = &form;
        // lookUp() gave -1 for the longer restart names, so the action has to be set before the
        // check below.
        if (restart != nullptr)
            action = (int) Action::restart;
        const int kind = lookUp (kinds, kindName);
        // These three actions mean nothing without a number. A restart may have one, and every
        // other action is refused if it does.
        const bool needsValue = action == (int) Action::status || action == (int) Action::delay
                             || action == (int) Action::duplicate;
        const bool takesValue = needsValue || restart != nullptr;

        // Occurrences are counted from 1, so a first or a count of 0 is malformed.
        if (action < 0 || kind < 0 || ! isNumber (firstText) || firstText.getIntValue() < 1
            || (countText.isNotEmpty() && (! isNumber (countText) || countText.getIntValue() < 1))
            || (needsValue && valueText.isEmpty()) || (! takesValue && valueText.isNotEmpty())
            || (valueText.isNotEmpty() && ! isNumber (valueText)))
        {
            error = "malformed fault rule \"" + token + "\" (expected ACTION:KIND#N[xCOUNT][=VALUE])";
            return false;
        }

        // The identity reply carries no status byte: such a rule would do nothing.
        if (action == (int) Action::status && kind == (int) RequestKind::identity)
        {
            error = "fault rule \"" + token + "\": the identity reply has no status (--identity N makes an unknown device)";
            return false;
        }

        Rule rule { (Action) action, (RequestKind) kind };
        rule.first = firstText.getIntValue();
        rule.count = countText.isNotEmpty() ? countText.getIntValue() : 1;
        // "restart:any#1" gets 1000 and "restart:any#1=500" gets 500. For actions without a value
        // the empty text becomes 0.
        rule.value = restart != nullptr && valueText.isEmpty() ? defaultRestartMs : valueText.getIntValue();
        if (restart != nullptr)
        {
            rule.afterCarryingOut = restart->after;
            rule.silentOutOfUpdateMode = restart->silent;
        }
        script.rules.push_back (rule);
    }
    return true;
}

// The reverse of the lookup in parse(). RequestKind::unknown is not in the table, so no rule can
// name it, and it ends at the fallback here.
juce::String FaultScript::kindName (RequestKind kind)
{
    for (const auto& entry : kinds)
        if (entry.value == (int) kind)
            return entry.name;
    return "unknown";
}
