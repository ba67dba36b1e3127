#include "TerminalOutput.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string>

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <sys/ioctl.h>
 #include <unistd.h>
#endif

#if JUCE_WINDOWS

namespace
{
bool isUsable (HANDLE handle)
{
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType (handle) != FILE_TYPE_UNKNOWN;
}

bool isConsole (HANDLE handle)
{
    DWORD mode = 0;
    return GetConsoleMode (handle, &mode) != 0;
}

// The program's text is UTF-8. Written as bytes through the C runtime to a
// console whose code page is not UTF-8 (on Windows the default) every
// non-ASCII letter comes out as two or three wrong ones; written as UTF-16
// with WriteConsoleW it reads right whatever the code page. Whole lines (and
// whatever a flush hands over) go out at once; a letter split across two
// writes waits for its last byte.
class ConsoleTextBuffer : public std::streambuf
{
public:
    explicit ConsoleTextBuffer (HANDLE h) : handle (h) {}

protected:
    int_type overflow (int_type c) override
    {
        if (c != traits_type::eof())
        {
            pending.push_back ((char) c);
            if (c == '\n')
                writePending();
        }
        return traits_type::not_eof (c);
    }

    std::streamsize xsputn (const char* text, std::streamsize size) override
    {
        pending.append (text, (size_t) size);
        if (std::char_traits<char>::find (text, (size_t) size, '\n') != nullptr)
            writePending();
        return size;
    }

    int sync() override
    {
        writePending();
        return 0;
    }

private:
    void writePending()
    {
        // Up to the last whole UTF-8 sequence.
        size_t whole = pending.size();
        for (size_t back = 1; back <= 3 && back <= pending.size(); ++back)
        {
            const auto byte = (unsigned char) pending[pending.size() - back];
            if ((byte & 0xc0) == 0x80)
                continue;   // a continuation byte: look further back
            const size_t length = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc0 ? 2 : 1;
            if (length > back)
                whole = pending.size() - back;
            break;
        }
        if (whole == 0)
            return;
        const auto text = juce::String (juce::CharPointer_UTF8 (pending.data()), juce::CharPointer_UTF8 (pending.data() + whole));
        const auto utf16 = text.toUTF16();
        DWORD written = 0;
        WriteConsoleW (handle, utf16.getAddress(), (DWORD) utf16.length(), &written, nullptr);
        pending.erase (0, whole);
    }

    HANDLE handle;
    std::string pending;
};

// Standard output or error, where it is a console, through a ConsoleTextBuffer.
void writeAsUtf16 (std::ostream& stream, DWORD which)
{
    const auto handle = GetStdHandle (which);
    if (! isConsole (handle))
        return;   // a file or a pipe: UTF-8 bytes, as on every other system
    stream.flush();
    // Never deleted: the streams write until the very end of the program.
    stream.rdbuf (new ConsoleTextBuffer (handle));
}
} // namespace

void TerminalOutput::useStartingConsole()
{
    attachToStartingConsole();
    writeAsUtf16 (std::cout, STD_OUTPUT_HANDLE);
    writeAsUtf16 (std::cerr, STD_ERROR_HANDLE);
}

void TerminalOutput::attachToStartingConsole()
{
    const bool outUsable = isUsable (GetStdHandle (STD_OUTPUT_HANDLE));
    const bool errUsable = isUsable (GetStdHandle (STD_ERROR_HANDLE));
    if (outUsable && errUsable)
        return;   // a console program, or redirected: already where it belongs
    if (GetConsoleWindow() == nullptr && ! AttachConsole (ATTACH_PARENT_PROCESS))
        return;   // started without a console: nowhere to write
    if (! outUsable)
        std::freopen ("CONOUT$", "w", stdout);
    if (! errUsable)
        std::freopen ("CONOUT$", "w", stderr);
}

bool TerminalOutput::isTerminal()
{
    const auto out = GetStdHandle (STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (! GetConsoleMode (out, &mode))
        return false;   // a file, a pipe, NUL
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0)
        return true;
    // Read back: a console that does not take the mode (older Windows, some
    // emulations) may still say it did. Without it, plain lines.
    SetConsoleMode (out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    return GetConsoleMode (out, &mode) != 0 && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

int TerminalOutput::columns()
{
    CONSOLE_SCREEN_BUFFER_INFO info {};
    if (! GetConsoleScreenBufferInfo (GetStdHandle (STD_OUTPUT_HANDLE), &info))
        return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

int TerminalOutput::rows()
{
    CONSOLE_SCREEN_BUFFER_INFO info {};
    if (! GetConsoleScreenBufferInfo (GetStdHandle (STD_OUTPUT_HANDLE), &info))
        return 0;
    return info.srWindow.Bottom - info.srWindow.Top + 1;
}

#else

void TerminalOutput::useStartingConsole() {}
void TerminalOutput::attachToStartingConsole() {}

bool TerminalOutput::isTerminal()
{
    return ::isatty (STDOUT_FILENO) != 0;
}

int TerminalOutput::columns()
{
    winsize size {};
    return ::ioctl (STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? (int) size.ws_col : 0;
}

int TerminalOutput::rows()
{
    winsize size {};
    return ::ioctl (STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? (int) size.ws_row : 0;
}

#endif
