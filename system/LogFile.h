#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// A file that is only ever appended to, made new (never an existing file
// taken over), written unbuffered and cut back when a write fails partway.
// The C runtime's descriptor calls on both platforms: POSIX on Linux, the
// CRT's _wopen family on Windows (wide names, so any user's folder works).
class LogFile
{
public:
    LogFile() = default;
    ~LogFile();

    enum class Created { ok, exists, failed };
    // Fails with `exists` when a file of that name is there already.
    Created createNew (const juce::File& path);

    bool isOpen() const { return fd >= 0; }

    // Bytes written, or -1 (see errorText()).
    std::int64_t write (const char* data, size_t size);
    bool truncate (std::int64_t size);
    void flushToDisk();
    void close();

    // The C library's text for the last failure (errno).
    static juce::String errorText();

private:
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE (LogFile)
};
