/*
 * Prepares one unit's update and turns its end into a status and a text. servicesFor() comes first
 * and makes the objects that settle() later reads: the alerts for the last box text, the watcher
 * for the ending and the erase. settle() has to run before afterFailure(), which goes by the
 * status set there.
 */
#include "UnitUpdate.h"

#include "../device/DeviceFirmData.h"

UnitUpdate::UnitUpdate (juce::MidiDeviceInfo in, juce::MidiDeviceInfo out) : input (std::move (in)), output (std::move (out)) {}

PanelServices UnitUpdate::servicesFor (const CommandLine::Environment& env, Console& console, const juce::String& prefix,
                                       bool ownLog, juce::Time runStart, int number, int units)
{
    alerts = std::make_shared<PrintingAlerts> (console);
    alerts->prefix = prefix;
    watcher = std::make_shared<UpdateWatcher> (env.services.maxSendBytesPerSecond);
    // Works on a copy, so that this unit's boxes and listeners are not added to the environment
    // the other units start from.
    auto services = env.services;
    services.alerts = alerts;
    services.neverShown = true;   // its progress is the watcher's and the log's
    for (auto& listener : services.updateListeners)
        if (auto programLog = std::dynamic_pointer_cast<UpdateLog> (listener))
        {
            // The unit's own log takes the program log's place in the copied list rather than
            // joining it, so the update is not logged twice. With no UpdateLog in the list, `log`
            // stays as it was.
            log = ownLog ? std::make_shared<UpdateLog> (programLog->getFolder()) : programLog;
            if (ownLog)
                log->setBatch (runStart, number, units);
            listener = log;
            log->setOrigin ("command line");
        }
    services.updateListeners.push_back (watcher);
    lostPackets = std::make_shared<LostPacketsHint> (DeviceFirmData::getPacketSize(), services.pollLimits.codePacketSends);
    services.updateListeners.push_back (lostPackets);
    return services;
}

void UnitUpdate::settle (bool runInterrupted)
{
    // Without a watcher this is a default Ending, which counts as not ended.
    const auto ending = watcher != nullptr ? watcher->ending() : UpdateWatcher::Ending();
    // The order matters: a start that failed outranks anything the watcher holds. An update that
    // ended as interrupted, or told no end at all, reaches the last branch, where only
    // `runInterrupted` separates an interruption from a failure.
    if (start != MainComponent::Start::started)
        status = CommandLine::statusFor (start);
    else if (ending.ended && ending.end != UpdateListener::End::interrupted)
        status = CommandLine::statusFor (ending.end, ending.failure);
    else
        status = runInterrupted ? CommandLine::interrupted : CommandLine::failure;

    // The outcome's text as the procedure told it, before its box was printed.
    if (ending.ended && ending.text.isNotEmpty())
        result = ending.text;
    else if (alerts != nullptr && alerts->lastText.isNotEmpty())
        result = alerts->lastText;
    else if (status == CommandLine::interrupted)
        result = watcher != nullptr && watcher->mayHaveChangedTheDevice()
                     ? "Update interrupted: the device needs a new update (firmware incomplete)."
                     : "Update interrupted before any erase: nothing on the device changed.";
    else
        result = "Failed.";
}

juce::String UnitUpdate::afterFailure() const
{
    // An interruption gets no added line, since settle() has its own wording for it.
    const bool failed = status != CommandLine::completed && status != CommandLine::interrupted;
    return failed && watcher != nullptr && watcher->mayHaveChangedTheDevice() ? incompleteFirmware : "";
}
