#pragma once

// What the command line needs to know of its standard output: whether it is
// a terminal that takes cursor movements (for the progress block), and how
// wide it is. On Windows also the console itself: a window program has none.
class TerminalOutput
{
public:
    // Windows: a program built for the window has no console of its own. Run
    // from a console for a command-line task, it writes to the console it was
    // started from (its standard handles stay where a redirection put them).
    // Text to a console goes as UTF-16 (std::cout and std::cerr take UTF-8
    // as everywhere), so that every letter reads right whatever the console's
    // code page; to a file or a pipe as UTF-8. Elsewhere nothing to do.
    static void useStartingConsole();

    // Standard output is a terminal that understands ANSI cursor movements
    // (on Windows: a console with virtual terminal processing turned on here).
    static bool isTerminal();

    // The terminal's width in columns and height in rows, 0 when unknown.
    static int columns();
    static int rows();

private:
    static void attachToStartingConsole();
};
