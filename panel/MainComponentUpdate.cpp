// The update procedure: the body of the worker thread "SysExThread".
#include "MainComponent.h"

#include "../codec/ReplyDecoder.h"
#include "../codec/SysExRequests.h"
#include "../device/DeviceFirmData.h"
#include "../text/UpdateTexts.h"

#include <cmath>

namespace
{
using Request = UpdateListener::Request;
using Failure = UpdateListener::Failure;
}   // namespace

void MainComponent::run()
{
    endText = {};
    endFailure = Failure::none;
    endReported = false;
    reportStart();
    runPhases();
    reportEnd();   // interrupted, when no box told the outcome

    // Every way out ends the same: Exit enabled again, the rest stays disabled.
    enableExitButton();
}

// The outcome is recorded before its box shows: a program killed while the
// box is open has recorded it all the same.
void MainComponent::reportEnd()
{
    if (endReported)
        return;
    endReported = true;
    if (endText.isNotEmpty())
        report ([this] (UpdateListener& l) { l.updateEnded (endFailure == Failure::none ? UpdateListener::End::completed
                                                                                       : UpdateListener::End::failed,
                                                            endFailure, endText); });
    else
        report ([] (UpdateListener& l) { l.updateEnded (UpdateListener::End::interrupted, Failure::none, {}); });
}

template <typename Event>
void MainComponent::report (Event event)
{
    for (auto& listener : services.updateListeners)
        event (*listener);
}

void MainComponent::reportStart()
{
    UpdateListener::Start start;
    start.inputName = chosenInputName;
    start.outputName = chosenOutputName;
    for (const auto& region : DeviceFirmData::getImageRegions())
    {
        start.imageNames.add (region.image);
        // Each loaded image matched its digest.
        start.imageDigests.add (services.images->digestOf (region.image));
        start.imageSizes.add ((int) getImage (region.image).getSize());
    }
    start.totalBytes = totalBytes;
    report ([&start] (UpdateListener& l) { l.updateStarted (start); });
}

void MainComponent::runPhases()
{
    // Identification.
    if (threadShouldExit())
        return;
    auto wait = sendAndWait ({ Request::identity, 0, 0, exd_id, (int) sizeof (exd_id), services.pollLimits.request }, 1);
    if (wait == WaitResult::timedOut)
        return showErrorFromWorker (UpdateTexts::timeOut[0], Failure::timeOut);
    if (wait == WaitResult::exitRequested)
        return;
    const bool accepted = replyStatus.load (std::memory_order_acquire) == ReplyStatus::success;
    const auto identity = DecodedReply::Identity::unpack (identityBytes.load (std::memory_order_acquire),
                                                          identityRevisionSize.load (std::memory_order_acquire));
    report ([&] (UpdateListener& l) { l.deviceIdentified (identity, accepted); });
    if (! accepted)
        return showErrorFromWorker (UpdateTexts::illegalDevice, Failure::illegalDevice);

    // From here on the device answers with Status replies, each counted.
    countingStatusReplies.store (true, std::memory_order_release);

    // Update-mode entry.
    int length = createUpdateModeMessage();
    if (threadShouldExit())
        return;
    wait = sendAndWait ({ Request::updateMode, 0, 0, sendBuffer.get(), length, services.pollLimits.request }, 1);
    if (wait == WaitResult::timedOut)
        return showErrorFromWorker (UpdateTexts::timeOut[1], Failure::timeOut);
    resultCode = mapStatus (receivedStatus (wait), true);
    if (resultCode != 0)
        return resultCode == 2 ? showErrorFromWorker (UpdateTexts::notInUpdateMode, Failure::notInUpdateMode)
                               : showErrorFromWorker (UpdateTexts::transferError, Failure::transferError);

    // Erase and write the flash regions; a failing step has shown its own box.
    createRomProcessList();
    if (romProcedure() != 0)
        return;

    // Completion.
    length = createCompletionMessage();
    if (threadShouldExit())
        return;
    wait = sendAndWait ({ Request::completion, 0, 0, sendBuffer.get(), length, services.pollLimits.request }, 1);
    if (wait == WaitResult::timedOut)
        return showErrorFromWorker (UpdateTexts::timeOut[4], Failure::timeOut);
    resultCode = mapStatus (receivedStatus (wait), true);
    if (resultCode == 0)
        resultCode = mapStatus (receivedStatus (listenAfterCompletion()), true);
    if (resultCode != 0)
        return showErrorFromWorker (UpdateTexts::transferError, Failure::transferError);

    showBoxFromWorker (juce::MessageBoxIconType::InfoIcon, juce::String(), UpdateTexts::completed);
}

void MainComponent::createRomProcessList()
{
    romProcessList.clear();

    const auto erase = [this] (const FlashRegion& region)
    {
        romProcessList.add ({ RomErase, region.address, region.size, nullptr, 0 });
    };
    const auto write = [this] (const FlashRegion& region)
    {
        const auto& image = getImage (region.image);
        romProcessList.add ({ RomWrite, region.address, region.size, static_cast<const std::uint8_t*> (image.getData()),
                              (std::uint32_t) image.getSize() });
    };

    // The region written last is erased first: until every other region has
    // been written, the device holds no firmware of it at all (Main). The
    // others are erased and written in the table's order: Fs, MainInfo, Preset.
    const auto regions = DeviceFirmData::getImageRegions();
    for (const auto& region : regions)
        if (region.writtenLast)
            erase (region);
    for (const auto& region : regions)
        if (! region.writtenLast)
        {
            erase (region);
            write (region);
        }
    for (const auto& region : regions)
        if (region.writtenLast)
            write (region);
}

int MainComponent::romProcedure()
{
    for (const auto& step : romProcessList)
    {
        int result = 0;
        if (step.processType == RomErase)
            result = update_RomErase (step.romAddress, step.romSize);
        else if (step.processType == RomWrite)
            result = update_RomWrite (step.romAddress, step.romSize, step.data, step.dataLength);

        if (result != 0)
            return -1;
    }
    return 0;
}

int MainComponent::update_RomErase (std::uint32_t romAddress, std::uint32_t romSize)
{
    createRomEraseMessage (romAddress, romSize);
    if (threadShouldExit())
        return resultCode;

    const auto wait = sendAndWait ({ Request::erase, romAddress, romSize, sendBuffer.get(),
                                     SysExRequests::eraseRequestLength, services.pollLimits.request }, 1);
    if (wait == WaitResult::timedOut)
    {
        showErrorFromWorker (UpdateTexts::timeOut[2], Failure::timeOut);
        return -1;
    }

    resultCode = mapStatus (receivedStatus (wait), false);
    if (resultCode != 0)
        showErrorFromWorker (UpdateTexts::transferError, Failure::transferError);
    return resultCode;
}

int MainComponent::update_RomWrite (std::uint32_t romAddress, std::uint32_t /*romSize*/,
                                    const std::uint8_t* data, std::uint32_t dataLength)
{
    regionOffset = 0;

    while (! threadShouldExit())
    {
        const std::uint32_t address = romAddress + regionOffset;
        const std::uint8_t* chunk = data + regionOffset;
        chunkLength = juce::jmin (dataLength - regionOffset, (std::uint32_t) packetSize);

        // Rebuilt from the same address, length and bytes: every resend is identical.
        const int length = createCodePacketMessage (address, (int) chunkLength, chunk);
        const Exchange packet { Request::code, address, chunkLength, sendBuffer.get(), length,
                                services.pollLimits.codePacket };
        WaitResult wait = WaitResult::timedOut;
        const int sentBefore = statusRequestsSent;
        const double firstSendMs = services.clock->nowMs();
        for (int attempt = 0;; ++attempt)
        {
            wait = sendAndWait (packet, attempt + 1);
            adaptSendRate (packet, wait);
            if (wait != WaitResult::timedOut)
                break;
            if (attempt == services.pollLimits.codePacketSends - 1)
            {
                showErrorFromWorker (UpdateTexts::timeOut[3], Failure::timeOut);
                return -1;
            }
            if (threadShouldExit())
                return resultCode;
        }

        // After a resend, each send may still be answered, later than its
        // wait: which request a later reply answers is settled before anything
        // else is sent, so that none of them can be taken for the next
        // request's. The first reply is the packet's own, as replies come in
        // the order of the sends.
        const int sends = statusRequestsSent - sentBefore;
        if (sends == 1 && receivedStatus (wait) == ReplyStatus::success && fullPacket (packet) && replySuspect())
        {
            wait = settlePairing (sends);
            if (wait == WaitResult::replied)
                fastestReplyMs = lastReplyMs;   // it was the packet's own
        }
        else if (sends > 1 && receivedStatus (wait) == ReplyStatus::success)
        {
            // From the first send: the reply answered one of them, no later than that.
            const double repliedAfterMs = services.clock->nowMs() - firstSendMs;
            wait = settlePairing (sends);
            if (wait == WaitResult::replied)
                slowestReplyMs = juce::jmax (slowestReplyMs, repliedAfterMs);
        }
        if (wait == WaitResult::timedOut)
        {
            showErrorFromWorker (UpdateTexts::transferError, Failure::transferError);
            return -1;
        }

        const int status = receivedStatus (wait);
        if (status == ReplyStatus::success)
        {
            regionOffset += chunkLength;
            bytesWritten += (std::int32_t) chunkLength;
            resultCode = 0;
        }
        else
        {
            resultCode = mapStatus (status, false);
            showErrorFromWorker (UpdateTexts::transferError, Failure::transferError);
            return resultCode;
        }

        showProgress();

        if (regionOffset >= dataLength)
            return resultCode;
    }
    return resultCode;
}

// One send of a request and the wait for its reply. Before the send, every
// Status reply so far must answer a request sent; after the wait, too.
MainComponent::WaitResult MainComponent::sendAndWait (const Exchange& exchange, int sendNumber)
{
    if (! repliesMatchSends())
        return reportUnmatchedReplies();
    // A reply that came just as the last send's wait ended answers it: no resend.
    if (sendNumber > 1 && replyStatus.load (std::memory_order_acquire) != ReplyStatus::waiting)
        return WaitResult::replied;
    arm();
    send (exchange, sendNumber);
    const int limit = pollLimitFor (exchange);
    const int sends = exchange.request == Request::code ? services.pollLimits.codePacketSends : 1;
    report ([&] (UpdateListener& l)
            { l.waitStarted ({ exchange.request, false, sendNumber, limit, (sends - sendNumber) * limit }); });
    const auto wait = waitForReply (limit);
    if (wait == WaitResult::replied && ! repliesMatchSends())
        return reportUnmatchedReplies();
    // A first send's reply is its own, nothing else being owed, unless it is
    // a copy of an earlier one: one that comes suspiciously soon does not
    // count as the device's fastest until the marker has settled it.
    if (wait == WaitResult::replied && sendNumber == 1)
    {
        lastReplyMs = services.clock->nowMs() - lastSendMs;
        slowestReplyMs = juce::jmax (slowestReplyMs, lastReplyMs);
        if (fullPacket (exchange) && ! replySuspect())
            fastestReplyMs = fastestReplyMs < 0 ? lastReplyMs : juce::jmin (fastestReplyMs, lastReplyMs);
    }
    return wait;
}

void MainComponent::arm()
{
    // Before the send, so that a reply arriving at once is not overwritten.
    replyStatus.store (ReplyStatus::waiting, std::memory_order_release);
    resultCode = -1;
}

void MainComponent::send (const Exchange& exchange, int sendNumber)
{
    report ([&] (UpdateListener& l) { l.requestSent (exchange.request, exchange.address, exchange.length, sendNumber); });
    if (exchange.request != Request::identity)
        ++statusRequestsSent;
    lastSendMs = services.clock->nowMs();
    midiOutput->sendMessageNow (juce::MidiMessage::createSysExMessage (exchange.payload, exchange.payloadLength));
    const auto problems = midiOutput->takeSendProblems();
    lastSendNotMade = problems.isNotEmpty();
    if (lastSendNotMade)
        report ([&problems] (UpdateListener& l) { l.sendNotMade (problems); });
}

// The request's poll limit, plus the time its bytes may need to cross the
// slowest MIDI cable: a wait never ends while the request may still be on
// its way, so a slow link alone never causes a resend.
int MainComponent::pollLimitFor (const Exchange& exchange) const
{
    return services.pollLimits.forRequest (exchange.basePolls, exchange.payloadLength + 2,   // with F0 and F7
                                           slowestReplyMs, sendRate());
}

// Full packets are compared with full packets only: a shorter one crosses a
// slow cable sooner.
bool MainComponent::fullPacket (const Exchange& exchange) const
{
    return exchange.request == Request::code && exchange.length == (std::uint32_t) packetSize;
}

// The last reply came sooner than the device has ever answered a full packet, by far.
bool MainComponent::replySuspect() const
{
    return fastestReplyMs >= services.pollLimits.suspectFromMs
        && lastReplyMs < fastestReplyMs * services.pollLimits.suspectBelow;
}

// The rate the requests are sent at, when the updater knows it (0: as fast as
// the output takes them).
int MainComponent::sendRate() const
{
    return midiOutput->getBytesPerSecond();
}

MainComponent::WaitResult MainComponent::waitForReply (int pollLimit)
{
    const auto result = pollUntil ([this] { return replyStatus.load (std::memory_order_acquire) != ReplyStatus::waiting; },
                                   pollLimit);
    const double ms = services.clock->nowMs() - lastSendMs;
    if (result == WaitResult::replied)
    {
        const int status = replyStatus.load (std::memory_order_acquire);
        report ([status, ms] (UpdateListener& l) { l.replyReceived (status, ms); });
    }
    else if (result == WaitResult::timedOut)
    {
        report ([ms] (UpdateListener& l) { l.replyMissing (ms); });
    }
    return result;
}

// Settles which request each Status reply answered, after a packet that was
// sent `sends` times: one of its sends may still be answered, later than any
// wait, and a reply of it then taken for the next request's would leave every
// later reply paired with the wrong request. The marker (an Identity request,
// whose reply no Status reply can be mistaken for) goes to the device, which
// answers in order: each Status reply before its Identity reply answers a
// request sent before it, and a send not answered by then never will be. A
// marker without an answer is sent again; the answer to any of them settles
// it (each was sent after every Status request). An earlier settling's
// marker answered late cannot be taken for this one's: its answer came before
// the reply that started this settling, which answers a later request. More
// Status replies than sends before it fail the update; no Identity reply in
// all the marker's waits fails it too (timedOut).
MainComponent::WaitResult MainComponent::settlePairing (int sends)
{
    const double started = services.clock->nowMs();
    const int repliesBefore = markerReplies.load (std::memory_order_acquire);
    const auto answered = [&] { return markerReplies.load (std::memory_order_acquire) > repliesBefore; };
    for (int sent = 0; sent < services.pollLimits.markerSends && ! answered();)
    {
        if (threadShouldExit())
            return WaitResult::exitRequested;
        sendMarker (++sent);
        const int limit = services.pollLimits.forRequest (services.pollLimits.marker, (int) sizeof (exd_id) + 2,
                                                          slowestReplyMs, sendRate());
        const int after = (services.pollLimits.markerSends - sent) * limit;
        report ([&] (UpdateListener& l) { l.waitStarted ({ Request::identity, true, sent, limit, after }); });
        const auto result = pollUntil (answered, limit);
        if (result == WaitResult::exitRequested)
            return result;
        const double ms = services.clock->nowMs() - lastSendMs;
        if (result == WaitResult::timedOut)
            report ([ms] (UpdateListener& l) { l.replyMissing (ms); });
        else
            report ([ms] (UpdateListener& l) { l.replyReceived (ReplyStatus::success, ms); });
    }

    const int before = statusRepliesBeforeMarkerReply.load (std::memory_order_acquire);
    const int owed = statusRequestsSent - sendsWrittenOff;
    const int answeredHere = sends - juce::jmax (0, owed - before);   // of this packet's sends
    const double ms = services.clock->nowMs() - started;
    report ([answeredHere, sends, ms] (UpdateListener& l) { l.earlierRepliesAwaited (answeredHere, sends, ms); });
    if (! answered())
        return WaitResult::timedOut;
    if (before > owed)
        return reportUnmatchedReplies();
    // Every send not answered before the marker's reply was lost, or its reply was.
    sendsWrittenOff += owed - before;
    if (! repliesMatchSends())
        return reportUnmatchedReplies();
    return WaitResult::replied;
}

// The marker goes out as every request does (an Identity request counts no
// Status reply owed); its wait is settlePairing's own.
void MainComponent::sendMarker (int sendNumber)
{
    send ({ Request::identity, 0, 0, exd_id, (int) sizeof (exd_id), services.pollLimits.marker }, sendNumber);
}

// After the Completion's reply: the device owes nothing more, so a Status
// reply that comes now answers nothing sent (a copy of a reply, or a late one
// that the Completion's own answer would have shown up), and the update fails.
MainComponent::WaitResult MainComponent::listenAfterCompletion()
{
    const auto result = pollUntil ([this] { return ! repliesMatchSends(); }, services.pollLimits.afterCompletion);
    if (result == WaitResult::exitRequested)
        return result;
    if (! repliesMatchSends())
        return reportUnmatchedReplies();
    return WaitResult::replied;
}

bool MainComponent::repliesMatchSends() const
{
    return repliesReceived.load (std::memory_order_acquire) <= statusRequestsSent - sendsWrittenOff;
}

MainComponent::WaitResult MainComponent::reportUnmatchedReplies()
{
    const int received = repliesReceived.load (std::memory_order_acquire);
    report ([received, sent = statusRequestsSent - sendsWrittenOff] (UpdateListener& l)
            { l.repliesUnmatched (received, sent); });
    return WaitResult::unmatched;
}

// The status the wait brought: the reply's, or -1 (a failure) when the wait
// ended on the exit request or on a reply that answers nothing sent.
int MainComponent::receivedStatus (WaitResult wait) const
{
    return wait == WaitResult::replied ? replyStatus.load (std::memory_order_acquire) : -1;
}

// Polls of 1 ms on the services' clock, which wakes at once for a reply or
// the exit request. The listeners are told the polls passed, every so often:
// a poll lasts longer on a busy machine, and what is left of a wait is its
// polls left, not its milliseconds.
template <typename Condition>
MainComponent::WaitResult MainComponent::pollUntil (Condition replied, int pollLimit)
{
    const std::function<bool()> done = replied;
    for (int polls = 0, told = 0;;)
    {
        if (replied())
            return WaitResult::replied;
        if (threadShouldExit())
            return WaitResult::exitRequested;
        if (polls >= pollLimit)
            return WaitResult::timedOut;
        polls += services.clock->poll (*this, done, pollLimit - polls);
        if (polls - told >= UpdateListener::pollsPerTell)
        {
            told = polls;
            report ([polls] (UpdateListener& l) { l.waitPolled (polls); });
        }
    }
}

int MainComponent::mapStatus (int status, bool updateModeOrCompletion) const
{
    if (status == ReplyStatus::success)
        return 0;
    if (status == 255)
        return 1;
    if (status == ReplyStatus::notInUpdateMode && updateModeOrCompletion)
        return 2;
    return 100;
}

void MainComponent::showErrorFromWorker (const juce::String& message, UpdateListener::Failure failure)
{
    endFailure = failure;
    showBoxFromWorker (juce::MessageBoxIconType::WarningIcon, UpdateTexts::errorTitle, message);
}

// Shows the box on the message thread and blocks until it is dismissed, but
// keeps watching the exit request: a worker blocked inside JUCE's synchronous
// call could never see it, so quitting while a box is open would hang until the
// destructor killed the thread.
void MainComponent::showBoxFromWorker (juce::MessageBoxIconType icon, const juce::String& title,
                                       const juce::String& message)
{
    if (threadShouldExit())
        return;

    endText = message;
    reportEnd();

    // Shared with the message thread, which may run the call after the panel is gone.
    struct BoxState
    {
        juce::WaitableEvent dismissed;
        std::atomic<bool> abandoned { false };
    };
    auto state = std::make_shared<BoxState>();

    juce::MessageManager::callAsync ([alerts = services.alerts, state, icon, title, message]
    {
        if (! state->abandoned)
            alerts->showMessageBoxAsync (icon, title, message, [state] { state->dismissed.signal(); });
    });

    while (! state->dismissed.wait (1))
    {
        if (threadShouldExit())
        {
            state->abandoned = true;   // a box not yet on screen will not appear
            return;
        }
    }
    if (! services.neverShown)
        report ([] (UpdateListener& l) { l.boxDismissed(); });
}

void MainComponent::showProgress()
{
    if (threadShouldExit())
        return;

    report ([this] (UpdateListener& l) { l.progressed (bytesWritten, totalBytes); });
    if (services.neverShown)
        return;

    const juce::MessageManagerLock lock (this);
    if (! lock.lockWasGained())
        return;
    showCount();
}

void MainComponent::showCount()
{
    // With nothing to send (all images empty) the update is complete, not NaN.
    progress = totalBytes > 0 ? (double) bytesWritten / (double) totalBytes : 1.0;
    countLabel->setText (juce::String::formatted ("%d/%d", bytesWritten, totalBytes), juce::dontSendNotification);
}

void MainComponent::enableExitButton()
{
    const juce::MessageManagerLock lock (this);
    if (! lock.lockWasGained())
        return;
    if (services.neverShown)
        showCount();   // what the packets acknowledged so far add up to
    exitButton->setEnabled (true);

    // The one thing left to do, for the keyboard: Space or Return quits. The
    // focus is moved on the message thread itself: the platform's focus call
    // (SetFocus on Windows) waits for the window's own thread, which is held
    // here by the lock.
    juce::MessageManager::callAsync ([exit = juce::Component::SafePointer<juce::Component> (exitButton.get())]
    {
        if (exit != nullptr && exit->isShowing() && exit->isEnabled())
            exit->grabKeyboardFocus();
    });
}

// After each send of a Code packet: long packets that do not get through at
// this rate are sent slower from the next send on, for the rest of the update.
void MainComponent::adaptSendRate (const Exchange& packet, WaitResult wait)
{
    // A send the output did not make (a driver that kept its buffer, a port
    // gone) says nothing of what the link carries: no slower rate cures it.
    if (lastSendNotMade)
        return;
    SendRateSearch::Change change;
    if (wait == WaitResult::exitRequested || wait == WaitResult::unmatched
        || ! rateSearch.sent (packet.payloadLength + 2, wait == WaitResult::replied, &change))
        return;
    midiOutput->setBytesPerSecond (change.bytesPerSecond);
    report ([&change] (UpdateListener& l) { l.sendRateLowered (change); });
}
