#pragma once

#include "UpdateListener.h"

// A record of every update, for support: one file per update, named by its
// start time (update-2026-12-15T10-23-45.123Z.log), with the program version,
// the ports, the image digests, one line per request sent (kind, address,
// length, send number) and per reply or missing reply (status, time since the
// send), the replies awaited after a resend, and the end with its text.
//
// Each line goes to the file with one write() as it happens, so a crash or a
// kill keeps everything up to it; the file is synced to disk once a second and
// at the end, so a power cut loses at most the last second. The newest `keep`
// logs are kept. A folder or file that cannot be written costs nothing but the
// log: the update goes on.
class UpdateLog : public UpdateListener
{
public:
    explicit UpdateLog (juce::File folder, int keep = 20);
    ~UpdateLog() override;

    // $XDG_STATE_HOME/yorl-updater, by default ~/.local/state/yorl-updater.
    static juce::File defaultFolder();

    // The file of the current (or last) update; none before the first.
    juce::File getFile() const { return file; }

    void updateStarted (const Start& start) override;
    void requestSent (Request request, std::uint32_t address, std::uint32_t length, int sendNumber) override;
    void replyReceived (int status, double msSinceSend) override;
    void replyMissing (double msSinceSend) override;
    void earlierRepliesAwaited (int received, int owed, double ms) override;
    void updateEnded (End end, const juce::String& text) override;

private:
    void open (juce::Time startTime);
    void removeOldLogs();
    void write (const juce::String& line, bool timed = true);
    void sync();
    void close();

    juce::File folder, file;
    int keep;
    int fd = -1;
    double startMs = 0, lastSyncMs = 0;
};
