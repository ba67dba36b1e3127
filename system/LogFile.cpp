/*
 * Wraps one file descriptor for a log that is created new, appended to and cut back, with the
 * calls of each platform. createNew must succeed before write, truncate or flushToDisk, and `fd`
 * is negative while no file is open.
 */
#include "LogFile.h"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <fcntl.h>

#if JUCE_WINDOWS
 #include <io.h>
 #include <sys/stat.h>
#else
 #include <unistd.h>
#endif

LogFile::~LogFile()
{
    close();
}

LogFile::Created LogFile::createNew (const juce::File& path)
{
    close();
   #if JUCE_WINDOWS
    fd = ::_wopen (path.getFullPathName().toWideCharPointer(),
                   _O_WRONLY | _O_CREAT | _O_EXCL | _O_APPEND | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
   #else
    // O_EXCL makes an existing file an error instead of opening it. With O_APPEND a write after
    // truncate lands at the new end, leaving no gap.
    fd = ::open (path.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
   #endif
    if (fd >= 0)
        return Created::ok;
    return errno == EEXIST ? Created::exists : Created::failed;
}

std::int64_t LogFile::write (const char* data, size_t size)
{
   #if JUCE_WINDOWS
    // May write less than `size`, so the caller has to look at the count returned.
    return ::_write (fd, data, (unsigned int) juce::jmin<size_t> (size, 1u << 30));
   #else
    return ::write (fd, data, size);
   #endif
}

bool LogFile::truncate (std::int64_t size)
{
   #if JUCE_WINDOWS
    return ::_chsize_s (fd, size) == 0;
   #else
    return ::ftruncate (fd, (off_t) size) == 0;
   #endif
}

void LogFile::flushToDisk()
{
   #if JUCE_WINDOWS
    ::_commit (fd);
   #elif JUCE_LINUX
    ::fdatasync (fd);
   #else
    ::fsync (fd);
   #endif
}

void LogFile::close()
{
    if (fd < 0)
        return;
   #if JUCE_WINDOWS
    ::_close (fd);
   #else
    ::close (fd);
   #endif
    // Makes a second close, such as the destructor's, do nothing.
    fd = -1;
}

// Reads errno as it stands, so call it right after the failure, before another call changes it.
juce::String LogFile::errorText()
{
    // Not strerror: the units of a bench write their logs from threads of their own.
    return juce::String (std::generic_category().message (errno));
}
