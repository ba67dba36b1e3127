/*
 * Builds the records as juce objects and turns one into a line of text. The builders for ports,
 * units, updates and errors all go through one helper that makes an object from a list of keys and
 * values, and an identity is nested as an object of its own. Writing the line is a separate step,
 * so callers hand over a record before it becomes text.
 */
#include "JsonRecords.h"

#include "../codec/IdentityText.h"

namespace
{
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    // The var returned below takes a counted reference to this object and so owns it; nothing here
    // deletes it. Properties keep the order they are set in, which is the order the keys are
    // printed in.
    auto* made = new juce::DynamicObject();
    for (const auto& [name, value] : properties)
        made->setProperty (name, value);
    return juce::var (made);
}
} // namespace

juce::var JsonRecords::identity (const DecodedReply::Identity& identity)
{
    return object ({ { "family", IdentityText::hexBytes (identity.family, 2) },
                     { "member", IdentityText::hexBytes (identity.member, 2) },
                     { "revision", IdentityText::revision (identity) } });
}

juce::var JsonRecords::port (const char* direction, const juce::MidiDeviceInfo& device)
{
    return object ({ { "record", "port" }, { "direction", direction }, { "name", device.name }, { "id", device.identifier } });
}

juce::var JsonRecords::unit (const DeviceFinder::Answer& answer)
{
    return object ({ { "record", "unit" }, { "accepted", answer.accepted }, { "input", answer.input.name },
                     { "output", answer.output.name }, { "input_id", answer.input.identifier },
                     { "output_id", answer.output.identifier }, { "identity", identity (answer.identity) } });
}

// Expects `startMs` and `endMs` to be set already, as the duration is their difference. What is
// not known (no answer, no send rate, no log file) becomes an empty var, printed as null, so the
// key is present either way.
juce::var JsonRecords::update (int number, const UnitUpdate& unit)
{
    const auto answer = unit.watcher != nullptr ? unit.watcher->answer() : UpdateWatcher::Answer();
    const bool hasLog = unit.log != nullptr && unit.log->getFile() != juce::File();
    // Rounded to tenths of a second: 12345 ms gives 123.45, rounded to 123, hence 12.3.
    const double seconds = std::round ((unit.endMs - unit.startMs) / 100.0) / 10.0;
    const int sendRate = unit.watcher != nullptr ? unit.watcher->getSendRate() : 0;
    return object ({ { "record", "update" }, { "unit", number }, { "input", unit.input.name }, { "output", unit.output.name },
                     { "input_id", unit.input.identifier }, { "output_id", unit.output.identifier },
                     { "identity", answer.answered ? identity (answer.identity) : juce::var() },
                     { "status", unit.status }, { "result", unit.result }, { "seconds", seconds },
                     { "max_rate", sendRate > 0 ? juce::var (sendRate) : juce::var() },
                     { "log", hasLog ? juce::var (unit.log->getFile().getFullPathName()) : juce::var() } });
}

juce::String JsonRecords::toLine (const juce::var& record)
{
    // JUCE 7.0.5 writes BEL as "\a", which JSON does not have; every other
    // character it escapes as JSON does. Each backslash it writes begins an
    // escape of two characters, so the pairs can be read off in order.
    auto written = juce::JSON::toString (record, true);
    if (! written.contains ("\\a"))
        return written;
    juce::String line;
    for (auto p = written.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c != '\\' || p.isEmpty())
        {
            line << juce::String::charToString (c);
            continue;
        }
        // Taking the second character here keeps it from being read as the start of another
        // escape.
        const auto escaped = p.getAndAdvance();
        line << (escaped == 'a' ? juce::String ("\\u0007") : "\\" + juce::String::charToString (escaped));
    }
    return line;
}

juce::var JsonRecords::error (int status, const juce::String& message)
{
    return object ({ { "record", "error" }, { "status", status }, { "message", message } });
}
