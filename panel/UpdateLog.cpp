/*
 * Writes one text file for each update as the listener calls arrive. updateStarted() opens the
 * file and writes the header, the calls after it add timed lines, and updateEnded() writes the
 * last line and closes. They share fd: at -1 no log is open, and write(), sync() and close() do
 * nothing, so a failed open or write ends the logging without troubling the caller.
 */
#include "UpdateLog.h"

#include "../app/ProgramInfo.h"
#include "../device/DeviceFirmData.h"

#include <fcntl.h>
#include <unistd.h>

namespace
{
// Elapsed times come from a running counter, not the wall clock, so setting the system's time does
// not disturb them.
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }
}

UpdateLog::UpdateLog (juce::File f, int k) : folder (std::move (f)), keep (k) {}

UpdateLog::~UpdateLog()
{
    close();
}

juce::File UpdateLog::defaultFolder()
{
    const auto stateHome = juce::SystemStats::getEnvironmentVariable ("XDG_STATE_HOME", {});
    // The XDG rule: a relative path is invalid and must be ignored.
    const auto base = juce::File::isAbsolutePath (stateHome)
                          ? juce::File (stateHome)
                          : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/state");
    return base.getChildFile ("yorl-updater");
}

void UpdateLog::open (juce::Time startTime)
{
    // An update that starts before the last one's end was reported would otherwise leave the old
    // descriptor open.
    close();
    if (! folder.createDirectory())
        return;

    // formatted() renders local time, so the offset is taken off first: a start at 12:23 in UTC+2
    // comes out as 10:23, and the name may end in Z.
    const auto utc = juce::Time (startTime.toMilliseconds() - startTime.getUTCOffsetSeconds() * 1000LL);
    const auto name = "update-" + utc.formatted ("%Y-%m-%dT%H-%M-%S")
                    + juce::String::formatted (".%03dZ.log", utc.getMilliseconds());
    file = folder.getChildFile (name);
    fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0)
        removeOldLogs();
}

void UpdateLog::removeOldLogs()
{
    auto logs = folder.findChildFiles (juce::File::findFiles, false, "update-*.log");
    // The names sort by start time.
    std::sort (logs.begin(), logs.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFileName() > b.getFileName(); });
    // Runs after the new file exists, so that file counts towards `keep`: with keep at 20 and 20
    // older logs, 21 are found and index 20, the oldest, is deleted.
    for (int i = keep; i < logs.size(); ++i)
        logs.getReference (i).deleteFile();
}

void UpdateLog::write (const juce::String& text, bool timed)
{
    if (fd < 0)
        return;

    // A line written 1.5 s after startMs begins with "+1.500 "; the header lines go without a
    // time.
    const auto line = (timed ? juce::String::formatted ("+%.3f ", (nowMs() - startMs) / 1000.0) : juce::String())
                    + text + "\n";
    const auto* bytes = line.toRawUTF8();
    const auto size = line.getNumBytesAsUTF8();
    // A short write counts as a failure too. close() sets fd to -1, so later lines are dropped
    // until the next update opens a file.
    if (::write (fd, bytes, size) != (ssize_t) size)
    {
        close();   // a full disk: stop logging, not the update
        return;
    }
    if (nowMs() - lastSyncMs >= 1000.0)
        sync();
}

void UpdateLog::sync()
{
    if (fd < 0)
        return;
   #if JUCE_LINUX
    ::fdatasync (fd);
   #else
    ::fsync (fd);
   #endif
    lastSyncMs = nowMs();
}

void UpdateLog::close()
{
    // Makes repeated calls harmless: open(), a failed write(), updateEnded() and the destructor
    // may each come here with the file already closed.
    if (fd < 0)
        return;
    sync();
    ::close (fd);
    fd = -1;
}

void UpdateLog::updateStarted (const Start& start)
{
    const auto startTime = juce::Time::getCurrentTime();
    open (startTime);
    // Must precede the first write(), which compares the time with lastSyncMs.
    startMs = lastSyncMs = nowMs();

    write (juce::String (ProgramInfo::name) + " " + ProgramInfo::version + " (" + myProduct + ")", false);
    write ("started " + startTime.formatted ("%Y-%m-%d %H:%M:%S") + juce::String::formatted (".%03d", startTime.getMilliseconds())
           + " " + startTime.getUTCOffsetString (true), false);
    write ("input: " + start.inputName, false);
    write ("output: " + start.outputName, false);
    for (int i = 0; i < start.imageNames.size(); ++i)
        write ("image " + start.imageNames[i] + ": " + juce::String (start.imageSizes[i]) + " bytes, md5 "
                   + start.imageDigests[i], false);
    write ("total: " + juce::String (start.totalBytes) + " bytes", false);
    sync();
}

// A second send reads, after its time, "send code 0x1000 256 #2 (resend)"; kinds other than erase
// and code leave out address and length.
void UpdateLog::requestSent (Request request, std::uint32_t address, std::uint32_t length, int sendNumber)
{
    juce::String line ("send ");
    line << nameOf (request);
    if (request == Request::erase || request == Request::code)
        line << " 0x" << juce::String::toHexString ((juce::int64) address) << " " << (juce::int64) length;
    line << " #" << sendNumber;
    if (sendNumber > 1)
        line << " (resend)";
    write (line);
}

void UpdateLog::replyReceived (int status, double msSinceSend)
{
    write ("reply status " + juce::String (status) + " after " + juce::String (msSinceSend, 1) + " ms");
}

void UpdateLog::replyMissing (double msSinceSend)
{
    write ("no reply after " + juce::String (msSinceSend, 1) + " ms");
}

void UpdateLog::earlierRepliesAwaited (int received, int owed, double ms)
{
    write ("replies to the earlier sends: " + juce::String (received) + " of " + juce::String (owed) + " after "
           + juce::String (ms, 1) + " ms");
}

void UpdateLog::updateEnded (End end, const juce::String& text)
{
    // Only the completed and failed ends carry `text`; the interrupted one has its own fixed
    // wording.
    write (end == End::completed ? "end: completed: " + text
         : end == End::failed    ? "end: failed: " + text
                                 : juce::String ("end: interrupted; the device needs a new update"));
    close();
}
