#pragma once

#include "../midi/MidiDeviceSystem.h"
#include "../resources/FirmwareImages.h"
#include "../resources/ResourceFolder.h"
#include "AlertPresenter.h"
#include "PollClock.h"
#include "UpdateListener.h"

#include <cmath>
#include <memory>
#include <vector>

// What the panel takes from its surroundings: MIDI devices, the firmware
// images (loaded and verified by whoever builds the services), message boxes
// and the patience of its waits.
// platformDefaults() is the real program; tests and the demo plug in their own.
struct PanelServices
{
    // Poll limits of the waits for a reply, in polls of 1 ms. Each wait also
    // gets `perByteSent` polls for every byte of its request: a request must
    // cross the cable before the device can answer, and classic DIN MIDI
    // carries 3,125 bytes a second (0.32 ms a byte; twice that leaves room for
    // slower paths). A full Code packet (4,700 bytes) thus waits 4,008 polls.
    struct PollLimits
    {
        int request = 90000;       // Identity, Update-mode, Erase and Completion requests
        int codePacket = 1000;     // each send of a Code packet, and the replies still owed after a resend
        double perByteSent = 0.64;

        // The limit of the wait for the reply to a request of `wireBytes`
        // bytes (F0 to F7) whose own limit is `basePolls`. A request sent at
        // `pacedBytesPerSecond` (0: as fast as the output takes it) also gets
        // the time its bytes take at that rate, so a wait counted from the
        // send's start still leaves the cable's share after the last byte.
        int forRequest (int basePolls, int wireBytes, int pacedBytesPerSecond = 0) const
        {
            const double pacedPerByte = pacedBytesPerSecond > 0 ? 1000.0 / pacedBytesPerSecond : 0.0;
            return basePolls + (int) std::ceil ((perByteSent + pacedPerByte) * wireBytes);
        }
    };

    std::shared_ptr<MidiDeviceSystem> midi;
    std::shared_ptr<AlertPresenter> alerts;
    std::vector<std::shared_ptr<UpdateListener>> updateListeners;   // the update log, progress displays
    PollLimits pollLimits;
    // What the waits count their polls on.
    std::shared_ptr<PollClock> clock = PollClock::real();
    // Send no faster than this many bytes a second (for interfaces that drop
    // bytes of long messages arriving faster than they forward them); 0: as
    // fast as the system takes them.
    int maxSendBytesPerSecond = 0;
    // The images, loaded and verified once per run, before any panel, and
    // shared by every panel of it (a bench's units). Never null.
    std::shared_ptr<const FirmwareImages> images;
    // The panel is never put on screen (the command line's units, which show
    // their progress through `updateListeners`): the worker leaves the progress
    // bar and the counter alone until the update ends, instead of taking the
    // message-thread lock after every packet to change what no one sees. With
    // a bench of units that lock is the one thing all of them queue for.
    bool neverShown = false;

    // The system's MIDI devices and message boxes, the images beside the
    // program checked against the build's digests, the update log.
    static PanelServices platformDefaults();
};
