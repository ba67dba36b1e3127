/*
 * Requests and answers run on two threads. The reader thread feeds the port's bytes to the
 * assembler and has the emulator handle each whole SysEx; the scheduler's thread writes the
 * answers when due. A failed read or write sets gone, which ends the reading and discards later
 * answers.
 */
#include "RawMidiDevice.h"

RawMidiDevice::RawMidiDevice (std::unique_ptr<RawMidiPort> p, DeviceEmulator& e, int replyDelayMs,
                              EmulatedCable cable)
    : port (std::move (p)), emulator (e), delayMs (replyDelayMs),
      assembler ([this] (const juce::MidiMessage& request)
      {
          bool dropped = false;
          const double arrived = scheduler->requestArrives (request.getRawDataSize(), &dropped);
          const auto response = emulator.handle (request, ! dropped, arrived);
          scheduler->schedule (response, arrived, delayMs + response.delayMs);
      })
{
    scheduler = std::make_unique<ReplyScheduler> ([this] (const ReplyScheduler::Outgoing& outgoing)
    {
        // A raw port has no "other input": such replies are not sent at all.
        if (outgoing.fromOtherInput || gone)
            return;
        if (! port->write (outgoing.message.getRawData(), outgoing.message.getRawDataSize()))
            gone = true;
    }, cable);
    // Started last, since the first request already uses the scheduler.
    reader = std::thread ([this] { readLoop(); });
}

RawMidiDevice::~RawMidiDevice()
{
    stopping = true;
    // The reader ends before the scheduler it calls into; its 100 ms read limit keeps this wait
    // short.
    reader.join();
    scheduler.reset();
}

void RawMidiDevice::readLoop()
{
    juce::uint8 buffer[4096];
    while (! stopping && ! gone)
    {
        const int got = port->read (buffer, (int) sizeof (buffer), 100);
        if (got < 0)
            gone = true;
        else if (got > 0)
            assembler.feed (buffer, got);
    }
}
