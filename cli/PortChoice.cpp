/*
 * Picks one port from a list by trying identifiers first and then ever looser comparisons of the
 * name. The first comparison that matches anything decides, with one port chosen or several
 * returned as candidates. The error text is built from that same result.
 */
#include "PortChoice.h"

#include "../text/CaseFolding.h"
#include "../text/ShownText.h"

namespace
{
using Ports = juce::Array<juce::MidiDeviceInfo>;

Ports portsWhere (const Ports& ports, const std::function<bool (const juce::MidiDeviceInfo&)>& test)
{
    Ports found;
    for (const auto& port : ports)
        if (test (port))
            found.add (port);
    return found;
}
} // namespace

PortChoice::Result PortChoice::choose (const Ports& ports, const juce::String& given)
{
    // An identifier is unique by its nature; --list prints it in brackets,
    // and a pasted "[...]" means the identifier as well.
    const auto unbracketed = given.startsWithChar ('[') && given.endsWithChar (']')
                               ? given.substring (1, given.length() - 1)
                               : given;
    // Identifiers are compared over all ports before any name is, so a port whose name happens to
    // equal another's identifier cannot win.
    for (const auto& port : ports)
        if (port.identifier == given || port.identifier == unbracketed)
            return { port, {} };

    const auto folded = CaseFolding::fold (given);
    const std::function<bool (const juce::MidiDeviceInfo&)> steps[] = {
        [&] (const auto& port) { return port.name == given; },
        [&] (const auto& port) { return CaseFolding::fold (port.name) == folded; },
        [&] (const auto& port) { return CaseFolding::fold (port.name).contains (folded); },
    };
    // Order matters: given "synth" and the ports "Synth" and "Synth 2", the second step finds only
    // "Synth" and chooses it, where the third would find both.
    for (const auto& step : steps)
    {
        const auto found = portsWhere (ports, step);
        if (found.size() == 1)
            return { found.getFirst(), {} };
        // Looser steps are not tried, as they could not narrow the choice.
        if (found.size() > 1)
            return { {}, found };
    }
    // Neither chosen nor ambiguous: `error` then lists every port.
    return {};
}

juce::String PortChoice::listed (const juce::MidiDeviceInfo& port)
{
    return ShownText::name (port.name) + "  [" + port.identifier + "]";
}

juce::String PortChoice::error (const Result& result, const Ports& ports, const juce::String& given,
                                const juce::String& kind)
{
    juce::String text = "MIDI " + kind + " \"" + ShownText::name (given) + "\" ";
    const auto& shown = result.ambiguous() ? result.candidates : ports;
    if (result.ambiguous())
        text << "is ambiguous; it matches (an identifier picks one):";
    else
        text << "is not there; " << (ports.isEmpty() ? "there is none" : "there are:");
    for (const auto& port : shown)
        text << "\n  " << listed (port);
    return text;
}
