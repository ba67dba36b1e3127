#include "UpdateLog.h"

#include "../codec/IdentityText.h"
#include "../device/ProgramInfo.h"
#include "../device/DeviceFirmData.h"
#include "../text/ShownText.h"

#include <cstdio>

namespace
{
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }
}   // namespace

UpdateLog::UpdateLog (juce::File f, int k) : Thread ("UpdateLog"), folder (std::move (f)), keep (k) {}

UpdateLog::~UpdateLog()
{
    close();
}

juce::File UpdateLog::defaultFolder()
{
   #if JUCE_WINDOWS
    // %LOCALAPPDATA%: this machine's, not carried to others with a roaming profile.
    return juce::File::getSpecialLocation (juce::File::windowsLocalAppData).getChildFile ("yorl-updater");
   #else
    const auto stateHome = juce::SystemStats::getEnvironmentVariable ("XDG_STATE_HOME", {});
    // The XDG rule: a relative path is invalid and must be ignored.
    const auto base = juce::File::isAbsolutePath (stateHome)
                          ? juce::File (stateHome)
                          : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/state");
    return base.getChildFile ("yorl-updater");
   #endif
}

void UpdateLog::setOrigin (const juce::String& whoRunsTheUpdate)
{
    origin = whoRunsTheUpdate;
}

juce::File UpdateLog::getFile() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return file;
}

juce::String UpdateLog::getProblem() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return problem;
}

bool UpdateLog::isIncomplete() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return incomplete;
}

void UpdateLog::setProblem (const juce::String& text, bool writeFailed)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (problem.isEmpty())   // the first cause is the one to tell
        problem = text;
    incomplete = incomplete || writeFailed;
}

void UpdateLog::open (juce::Time startTime)
{
    close();
    {
        const std::lock_guard<std::mutex> guard (lock);
        file = juce::File();
        problem = {};
        incomplete = false;
    }
    bytesInFile = 0;

    // Several units start together: JUCE makes the missing folders one by one,
    // and fails where another unit made one between its look and its mkdir.
    // That folder is there all the same: go on from it (each try gets at least
    // one level further).
    auto created = folder.createDirectory();
    for (int tries = 1; created.failed() && ! folder.isDirectory() && tries < 10; ++tries)
        created = folder.createDirectory();
    if (created.failed() && ! folder.isDirectory())
    {
        // (Windows' error texts end with a line break: trimmed)
        setProblem ("the folder " + folder.getFullPathName() + " cannot be made (" + created.getErrorMessage().trim() + ")", false);
        return;
    }

    const auto stem = batchStem.isNotEmpty() ? batchStem + "-unit-" + juce::String (batchUnit) : stemFor (startTime);
    // A name of its own even when several updates start in one millisecond.
    juce::File path;
    auto made = LogFile::Created::exists;
    for (int copy = 1; copy <= 100 && made == LogFile::Created::exists; ++copy)
    {
        path = folder.getChildFile (stem + (copy > 1 ? "-" + juce::String (copy) : juce::String()) + ".log");
        made = out.createNew (path);
    }
    if (made != LogFile::Created::ok)
    {
        setProblem (path.getFullPathName() + " cannot be written (" + LogFile::errorText() + ")", false);
        return;
    }
    {
        const std::lock_guard<std::mutex> guard (lock);
        file = path;
    }
    removeOldLogs();
}

juce::String UpdateLog::stemFor (juce::Time time)
{
    const auto utc = juce::Time (time.toMilliseconds() - time.getUTCOffsetSeconds() * 1000LL);
    return "update-" + utc.formatted ("%Y-%m-%dT%H-%M-%S") + juce::String::formatted (".%03dZ", utc.getMilliseconds());
}

void UpdateLog::setBatch (juce::Time runStart, int unit, int units)
{
    batchStem = stemFor (runStart);
    batchUnit = unit;
    batchUnits = units;
}

void UpdateLog::removeOldLogs()
{
    auto logs = folder.findChildFiles (juce::File::findFiles, false, "update-*.log");
    // The names sort by start time.
    std::sort (logs.begin(), logs.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFileName() > b.getFileName(); });
    for (int i = keep; i < logs.size(); ++i)
    {
        // A log of the running batch started with it or after it; the other
        // units' logs of the batch may be newer or older than this one.
        if (batchStem.isNotEmpty() && logs[i].getFileName() >= batchStem)
            continue;
        logs.getReference (i).deleteFile();
    }
}

void UpdateLog::add (const Event& event)
{
    if (! recording)
        return;
    const std::lock_guard<std::mutex> guard (lock);
    events.push_back (event);
}

void UpdateLog::addLine (const juce::String& text)
{
    const std::lock_guard<std::mutex> guard (lock);
    lines += (ShownText::lines (text) + "\n").toStdString();
}

std::string UpdateLog::format (const Event& e) const
{
    char line[160];
    int n = std::snprintf (line, sizeof (line), "+%.3f ", (e.atMs - startMs) / 1000.0);
    if (e.type == Event::Type::notSent)   // the output's own words, of any length
        return std::string (line, (size_t) n) + ("not sent: " + ShownText::lines (e.text).replace ("\n", "; ") + "\n").toStdString();
    const auto rest = sizeof (line) - (size_t) n;
    switch (e.type)
    {
        case Event::Type::sent:
            if (e.request == Request::erase || e.request == Request::code)
                n += std::snprintf (line + n, rest, "send %s 0x%x %u #%d%s\n", nameOf (e.request), (unsigned) e.address,
                                    (unsigned) e.length, e.number, e.number > 1 ? " (resend)" : "");
            else
                n += std::snprintf (line + n, rest, "send %s #%d%s\n", nameOf (e.request), e.number,
                                    e.number > 1 ? " (resend)" : "");
            break;
        case Event::Type::reply:
            n += std::snprintf (line + n, rest, "reply status %d after %.1f ms\n", e.number, e.ms);
            break;
        case Event::Type::noReply:
            // The polls are the wait's limit: on a busy machine each lasts
            // longer than 1 ms.
            n += std::snprintf (line + n, rest, "no reply after %.1f ms (a wait of %d polls)\n", e.ms, e.number);
            break;
        case Event::Type::identified:
        {
            const auto text = "device: " + IdentityText::describe (DecodedReply::Identity::unpack (e.identity, e.number))
                            + (e.owed != 0 ? "" : " (not an accepted device)");
            n += std::snprintf (line + n, rest, "%s\n", text.toRawUTF8());
            break;
        }
        case Event::Type::earlierReplies:
            n += std::snprintf (line + n, rest, "replies to the earlier sends: %d of %d after %.1f ms\n", e.number, e.owed, e.ms);
            break;
        case Event::Type::unmatched:
            n += std::snprintf (line + n, rest, "%d replies to %d requests: a reply answers nothing sent\n", e.number, e.owed);
            break;
        case Event::Type::rateLowered:
            n += std::snprintf (line + n, rest,
                                "send rate %d bytes/s (was %s): %d sends of a %u-byte packet unanswered, longest carried %u bytes\n",
                                e.number, e.owed > 0 ? juce::String (e.owed).toRawUTF8() : "unpaced", (int) e.ms,
                                (unsigned) e.address, (unsigned) e.length);
            break;
        case Event::Type::notSent:
            break;   // formatted above
    }
    return std::string (line, (size_t) juce::jmin (n, (int) sizeof (line) - 1));
}

void UpdateLog::writePending()
{
    std::vector<Event> taken;
    std::string text;
    {
        const std::lock_guard<std::mutex> guard (lock);
        taken.swap (events);
        text.swap (lines);
    }
    std::string all;
    for (const auto& event : taken)
        all += format (event);
    all += text;   // the end comes after the events before it
    if (! out.isOpen() || all.empty())
        return;

    size_t written = 0;
    while (written < all.size())
    {
        const auto n = out.write (all.data() + written, all.size() - written);
        if (n <= 0)
            break;
        written += (size_t) n;
    }
    if (written == all.size())
    {
        bytesInFile += (std::int64_t) written;
        return;
    }

    // A full disk, a size limit, a file system gone: no more log, the update
    // goes on. A line cut in half is taken back, so the file ends with a whole
    // line.
    const auto reason = LogFile::errorText();
    size_t whole = 0;   // bytes of whole lines among those written
    if (written > 0)
        if (const auto lastLineEnd = all.rfind ('\n', written - 1); lastLineEnd != std::string::npos)
            whole = lastLineEnd + 1;
    if (whole < written)
        out.truncate (bytesInFile + (std::int64_t) whole);   // if even that fails, nothing more can be done
    out.close();
    setProblem ("writing " + getFile().getFullPathName() + " failed (" + reason + ")", true);
}

void UpdateLog::sync()
{
    if (! out.isOpen())
        return;
    out.flushToDisk();
    lastSyncMs = nowMs();
}

void UpdateLog::run()
{
    while (! threadShouldExit())
    {
        wait (10);
        writePending();
        if (nowMs() - lastSyncMs >= 1000.0)
            sync();
    }
}

void UpdateLog::close()
{
    recording = false;
    stopThread (2000);
    writePending();
    if (! out.isOpen())
        return;
    sync();
    out.close();
}

void UpdateLog::updateStarted (const Start& start)
{
    const auto startTime = juce::Time::getCurrentTime();
    open (startTime);
    if (! out.isOpen())
        return;
    recording = true;
    startMs = nowMs();

    eraseSent = false;
    endWritten = false;
    lastRequest = {};
    requestsSent = 0;
    addLine (ProgramInfo::versionLine());
    addLine ("run from: the " + origin);
    if (batchStem.isNotEmpty())
        addLine ("unit " + juce::String (batchUnit) + " of " + juce::String (batchUnits) + " of the run "
                 + batchStem.fromFirstOccurrenceOf ("update-", false, false));
    addLine ("started " + startTime.formatted ("%Y-%m-%d %H:%M:%S")
                + juce::String::formatted (".%03d ", startTime.getMilliseconds()) + startTime.getUTCOffsetString (true));
    addLine ("input: " + ShownText::name (start.inputName));
    addLine ("output: " + ShownText::name (start.outputName));
    for (int i = 0; i < start.imageNames.size(); ++i)
        addLine ("image " + start.imageNames[i] + ": " + juce::String (start.imageSizes[i]) + " bytes, md5 "
                    + start.imageDigests[i]);
    addLine ("total: " + juce::String (start.totalBytes) + " bytes");
    writePending();
    sync();
    startThread();
}

void UpdateLog::requestSent (Request request, std::uint32_t address, std::uint32_t length, int sendNumber)
{
    eraseSent = eraseSent || request == Request::erase;
    ++requestsSent;
    lastRequest = juce::String (nameOf (request))
                + (request == Request::erase || request == Request::code
                       ? " 0x" + juce::String::toHexString ((juce::int64) address) + " " + juce::String ((int) length)
                       : juce::String())
                + " #" + juce::String (sendNumber);
    add ({ Event::Type::sent, nowMs(), request, address, length, sendNumber, 0, 0.0 });
}

void UpdateLog::replyReceived (int status, double msSinceSend)
{
    add ({ Event::Type::reply, nowMs(), Request::code, 0, 0, status, 0, msSinceSend });
}

void UpdateLog::waitStarted (const UpdateListener::Wait& wait)
{
    waitPolls = wait.polls;
}

void UpdateLog::replyMissing (double msSinceSend)
{
    add ({ Event::Type::noReply, nowMs(), Request::code, 0, 0, waitPolls, 0, msSinceSend });
}

void UpdateLog::deviceIdentified (const DecodedReply::Identity& identity, bool accepted)
{
    Event event { Event::Type::identified, nowMs(), Request::identity, 0, 0, identity.revisionSize, accepted ? 1 : 0, 0.0 };
    event.identity = identity.pack();
    add (event);
}

void UpdateLog::earlierRepliesAwaited (int received, int owed, double ms)
{
    add ({ Event::Type::earlierReplies, nowMs(), Request::code, 0, 0, received, owed, ms });
}

void UpdateLog::repliesUnmatched (int received, int sent)
{
    add ({ Event::Type::unmatched, nowMs(), Request::code, 0, 0, received, sent, 0.0 });
}

void UpdateLog::sendNotMade (const juce::String& reasons)
{
    Event event { Event::Type::notSent, nowMs(), Request::code, 0, 0, 0, 0, 0.0 };
    event.text = reasons;
    add (event);
}

void UpdateLog::sendRateLowered (const SendRateSearch::Change& c)
{
    add ({ Event::Type::rateLowered, nowMs(), Request::code, (std::uint32_t) c.packetBytes, (std::uint32_t) c.longestCarried,
           c.bytesPerSecond, c.previousBytesPerSecond, (double) c.unansweredSends });
}

// The end is written and synced at once, by the worker itself: a program
// killed while its box is open leaves a log whose last line is the outcome.
void UpdateLog::updateEnded (End end, Failure, const juce::String& text)
{
    if (! recording)
        return;
    recording = false;
    stopThread (2000);   // from here on the worker writes the file itself

    const auto at = juce::String::formatted ("+%.3f ", (nowMs() - startMs) / 1000.0);
    // What a user has to do next: a device that may have lost firmware takes
    // a new update, which always starts again from the first step.
    const juce::String device = eraseSent ? "the device needs a new update" : "nothing on the device changed";
    if (end != End::completed && requestsSent > 0)
        addLine (at + "stopped at request " + juce::String (requestsSent) + " (" + lastRequest + "); " + device);
    if (end == End::interrupted)
        addLine (at + (eraseSent ? "end: interrupted; " + device : "end: interrupted before anything was erased; " + device));
    else
        // A failure after the first erase leaves the device as an
        // interruption does: the box keeps its text, the log says what the
        // user must do.
        addLine (at + (end == End::completed ? "end: completed: " + text
                                             : "end: failed: " + text + (eraseSent ? "; " + device : juce::String())));
    writePending();
    sync();
    endWritten = true;
    if (end == End::interrupted)
        close();   // no box follows
}

void UpdateLog::boxDismissed()
{
    if (! endWritten || ! out.isOpen())
        return;
    endWritten = false;
    addLine (juce::String::formatted ("+%.3f ", (nowMs() - startMs) / 1000.0) + "box dismissed");
    close();
}
