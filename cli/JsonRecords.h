#pragma once

#include "DeviceFinder.h"
#include "UnitUpdate.h"

// The objects `--json` prints, one a line (JSON Lines), for scripts. Their
// keys are documented in the README and stay as they are; new keys may be
// added, none taken away or changed in meaning. The ports' ids (as --list and
// the system give them) tell apart devices whose ports have the same name.
//   port:   {"record":"port","direction":"input"|"output","name","id"}
//   unit:   {"record":"unit","accepted":bool,"input","output","input_id","output_id","identity":{...}}
//           (from --find: every device that answered; "accepted" false for
//           another device than this program's)
//   update: {"record":"update","unit":n,"input","output","input_id","output_id","identity":{...}|null,
//            "status":n,"result","seconds","max_rate":n|null,"log":path|null}
//           ("max_rate": the bytes a second the sends kept to at the end, the
//           user's --max-rate or the rate the update found; null: unpaced)
//   error:  {"record":"error","status":n,"message"}   (a run that ended before any unit)
//   identity: {"family":"6E 00","member":"00 00","revision":"02 00 00 00"|"none"}
class JsonRecords
{
public:
    JsonRecords() = delete;

    static juce::var port (const char* direction, const juce::MidiDeviceInfo& device);
    static juce::var unit (const DeviceFinder::Answer& answer);
    static juce::var update (int number, const UnitUpdate& unit);
    static juce::var error (int status, const juce::String& message);
    static juce::var identity (const DecodedReply::Identity& identity);

    // One record as one line of JSON, every string exactly as it is (names
    // with control characters included), escaped as JSON requires: ASCII only.
    static juce::String toLine (const juce::var& record);
};
