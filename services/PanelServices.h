#pragma once

#include "../midi/MidiDeviceSystem.h"
#include "../resources/FirmwareImages.h"
#include "../resources/ResourceFolder.h"
#include "AlertPresenter.h"
#include "../clock/PollClock.h"
#include "../updatelog/UpdateListener.h"

#include <algorithm>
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
    // On a link known to be slower (a send rate below 1,562 bytes a second),
    // the share follows that rate, twice over again. And a wait is never
    // shorter than the slowest reply the device has given in this update,
    // `slowReplyMargin` times over: a device that takes a steady time for
    // every packet, whatever its size, is not sent its short packets twice.
    struct PollLimits
    {
        int request = 90000;       // Identity, Update-mode, Erase and Completion requests
        int codePacket = 1000;     // each send of a Code packet
        double perByteSent = 0.64;
        double slowReplyMargin = 1.5;
        // After a resent Code packet, an Identity request (the marker) settles
        // which request each reply answered: the device answers in order, so
        // every Status reply before its Identity reply answers a request sent
        // before it. Each send of the marker waits `marker` polls; it is sent
        // again when none came, `markerSends` times in all.
        int marker = 30000;
        int markerSends = 3;
        // How long the updater listens after the Completion's reply: a Status
        // reply in that time answers nothing sent, and the update fails.
        int afterCompletion = 250;
        // A full Code packet's reply faster than this share of the fastest
        // reply the device has given to one is suspect (a copy of an earlier reply
        // taken for it, say, and every later reply then paired with the
        // request after its own): the marker settles it before the next
        // packet. Behind a device of a steady delay, replies paired one
        // request late come alternately sooner and later than half of it.
        // Only behind a device that takes `suspectFromMs` or more: the replies
        // of a faster one come as the machine's scheduling lets them.
        double suspectBelow = 0.6;
        double suspectFromMs = 10;
        // A Code packet is sent this many times in all before the update
        // gives up on it; every other request (the marker aside) once.
        int codePacketSends = 7;

        // The polls a byte of a request may take to cross the link at
        // `bytesPerSecond` (0: not known, the cable's share alone).
        double perByteAt (int bytesPerSecond) const
        {
            return bytesPerSecond > 0 ? std::max (perByteSent, 2000.0 / bytesPerSecond) : perByteSent;
        }

        // The limit of the wait for the reply to a request of `wireBytes`
        // bytes (F0 to F7) whose own limit is `basePolls`, sent at
        // `bytesPerSecond` to a device whose slowest reply so far took
        // `slowestReplyMs`.
        int forRequest (int basePolls, int wireBytes, double slowestReplyMs = 0, int bytesPerSecond = 0) const
        {
            const int crossing = basePolls + (int) std::ceil (perByteAt (bytesPerSecond) * wireBytes);
            return std::max (crossing, (int) std::ceil (slowestReplyMs * slowReplyMargin));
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
