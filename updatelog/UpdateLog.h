#pragma once

#include "UpdateListener.h"
#include "../system/LogFile.h"

#include <mutex>
#include <string>
#include <vector>

// A record of every update, for support: one file per update, named by its
// start time (update-2026-12-15T10-23-45.123Z.log; updates started in the same
// millisecond, several units at once, get -2, -3, ... before ".log"), with the program version,
// the ports, the image digests, one line per request sent (kind, address,
// length, send number) and per reply or missing reply (status, time since the
// send), the replies awaited after a resend, and the end with its text.
//
// The update's worker only hands over a small record of each event; a writer
// thread of the log's own turns them into lines every 10 ms, writes them and
// syncs the file to disk once a second, and the end is written and synced at
// once, the moment the outcome is known (before its box shows; the box's
// dismissal is a line of its own after it). So the log
// costs the update next to nothing per exchange, a crash or a kill loses at
// most the last 10 ms and a power cut the last second. The newest `keep` logs
// are kept, and every log of the running batch (the units of one run, however
// many): the rotation removes only logs of earlier runs. A folder or file that
// cannot be written costs nothing but the log: the update goes on.
class UpdateLog : public UpdateListener,
                  private juce::Thread
{
public:
    explicit UpdateLog (juce::File folder, int keep = 20);
    ~UpdateLog() override;

    // $XDG_STATE_HOME/yorl-updater, by default ~/.local/state/yorl-updater.
    static juce::File defaultFolder();

    // The folder the logs are written to.
    juce::File getFolder() const { return folder; }

    // Who runs the updates, for the log's header: "window" unless told otherwise.
    void setOrigin (const juce::String& whoRunsTheUpdate);

    // The log is one of a batch, the units of a run started at `runStart`,
    // this one unit `unit` of `units`: its file is named by the run and the
    // unit ("update-<run's start>-unit-3.log", the same unit the same name
    // whichever starts first), its header says both, and its rotation leaves
    // every log of that run (and of later runs) alone, even when the batch
    // has more units than logs are kept.
    void setBatch (juce::Time runStart, int unit, int units);
    // "update-<UTC time to the millisecond>": how a log started then is named.
    static juce::String stemFor (juce::Time time);

    // The file of the current (or last) update; none before the first, nor when
    // it could not be made.
    juce::File getFile() const;

    // Why the current (or last) update has no log, or an incomplete one (a write
    // failed: the disk full, the file system gone); empty while all is well.
    juce::String getProblem() const;
    // True when the log was begun and a write then failed: the file holds the
    // lines up to the last whole one written.
    bool isIncomplete() const;

    void updateStarted (const Start& start) override;
    void requestSent (Request request, std::uint32_t address, std::uint32_t length, int sendNumber) override;
    void replyReceived (int status, double msSinceSend) override;
    void waitStarted (const UpdateListener::Wait& wait) override;
    void replyMissing (double msSinceSend) override;
    void deviceIdentified (const DecodedReply::Identity& identity, bool accepted) override;
    void earlierRepliesAwaited (int received, int owed, double ms) override;
    void repliesUnmatched (int received, int sent) override;
    void sendRateLowered (const SendRateSearch::Change& change) override;
    void sendNotMade (const juce::String& reasons) override;
    void updateEnded (End end, Failure failure, const juce::String& text) override;
    void boxDismissed() override;

private:
    void run() override;
    void open (juce::Time startTime);
    void removeOldLogs();
    // One event of the update, as the worker hands it over.
    struct Event
    {
        enum class Type { sent, reply, noReply, earlierReplies, unmatched, identified, rateLowered, notSent } type;
        double atMs;
        Request request;
        std::uint32_t address, length;
        // No reply: `number` the wait's poll limit. A rate lowered: `number` the new rate, `owed` the one before, `address`
        // the packet's bytes, `length` the longest carried, `ms` the sends unanswered.
        int number, owed;   // send number, status or revision size; replies owed or accepted
        double ms;
        std::uint64_t identity = 0;   // the identity's bytes, packed
        juce::String text {};         // why a send was not made
    };

    void add (const Event& event);
    void addLine (const juce::String& line);
    std::string format (const Event& event) const;
    void writePending();
    void sync();
    void close();
    void setProblem (const juce::String& problem, bool incomplete);

    juce::File folder, file;   // `file` is set by the worker while no writer thread runs
    int keep;
    juce::String batchStem;    // the stem of the batch's start; empty: not one of a batch
    int batchUnit = 0, batchUnits = 0;
    juce::String origin = "window";
    juce::String problem;      // under `lock`
    bool incomplete = false;   // under `lock`
    bool eraseSent = false;    // the worker's
    // The worker's: the last request sent and how many were sent, for where
    // an update that did not complete stopped.
    juce::String lastRequest;
    int requestsSent = 0;
    int waitPolls = 0;   // the worker's: the limit of the wait going on
    bool endWritten = false;   // the worker's: the end is in the file, which stays open for the box
    std::int64_t bytesInFile = 0;   // the writer's: whole lines written so far
    LogFile out;                // the writer thread's while it runs (it closes it on a write error)
    bool recording = false;     // the worker's: an update is being logged
    double startMs = 0, lastSyncMs = 0;
    mutable std::mutex lock;
    std::vector<Event> events;  // handed over, not yet written
    std::string lines;          // lines not yet written (header, end)
};
