#include "TerminalOutput.h"

#include <juce_core/juce_core.h>

#include <cstdio>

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
} // namespace

void TerminalOutput::useStartingConsole()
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
    SetConsoleOutputCP (CP_UTF8);
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0
        || SetConsoleMode (out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

int TerminalOutput::columns()
{
    CONSOLE_SCREEN_BUFFER_INFO info {};
    if (! GetConsoleScreenBufferInfo (GetStdHandle (STD_OUTPUT_HANDLE), &info))
        return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

#else

void TerminalOutput::useStartingConsole() {}

bool TerminalOutput::isTerminal()
{
    return ::isatty (STDOUT_FILENO) != 0;
}

int TerminalOutput::columns()
{
    winsize size {};
    return ::ioctl (STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? (int) size.ws_col : 0;
}

#endif
