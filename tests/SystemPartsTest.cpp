// The parts that differ by platform, each against the behaviour both platforms
// share: the log file's calls, the MD5 digest, the console's width and modes,
// the termination events, and the program finding its images from wherever
// it is installed. The same cases run on Linux and, cross-built, on Windows.
#include "resources/Md5Digest.h"
#include "system/ApplicationStart.h"
#include "system/LogFile.h"
#include "system/ProgramLocation.h"
#include "system/SearchPathEntry.h"
#include "system/TerminalOutput.h"
#include "system/TerminationSignals.h"
#include "ShippedFirmware.h"
#include "support/TestSupport.h"
#include "text/UpdateTexts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <iostream>

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <csignal>
 #include <fcntl.h>
 #include <sys/ioctl.h>
 #include <unistd.h>
#endif

namespace
{
// Names a user's folders really have: accents, another script, spaces.
const juce::String nonAsciiName = juce::CharPointer_UTF8 ("J\xc3\xbcrgen M\xc3\xbcller \xe6\x97\xa5\xe6\x9c\xac");

juce::String md5Of (const juce::String& text, size_t pieceSize)
{
    Md5Digest digest;
    const auto* bytes = text.toRawUTF8();
    const auto size = text.getNumBytesAsUTF8();
    for (size_t at = 0; at < size; at += pieceSize)
        EXPECT_TRUE (digest.update (bytes + at, juce::jmin (pieceSize, size - at)));
    return digest.finish();
}
} // namespace

// RFC 1321's own test suite, fed whole and in pieces of every small size.
// Arguments come as bytes from whoever starts the program. Not valid UTF-8
// (another encoding, an overlong or cut-off sequence) made JUCE copy past the
// end of the new string (found by fuzzing the command line).
TEST (ApplicationStart, ArgumentsOfAnyBytesBecomeValidText)
{
    const juce::String replacement = juce::String::charToString (0xFFFD);
    const struct { const char* bytes; juce::String text; } cases[] = {
        { "--input", "--input" },
        { "K4x Gr\xc3\xb6\xc3\x9f\x65 \xe2\x9c\x93", juce::String::fromUTF8 ("K4x Gr\xc3\xb6\xc3\x9f\x65 \xe2\x9c\x93") },
        { "-\xd0-uopenty\xf0\x65-vaalidatpdate", "-" + replacement + "-uopenty" + replacement + "e-vaalidatpdate" },
        { "caf\xe9", "caf" + replacement },                       // Latin-1
        { "a\xc0\x80z", "a" + replacement + "z" },                 // an overlong NUL
        { "\x80", replacement },                                // a lone continuation byte
        { "ab\xe2\x82", "ab" + replacement },                    // cut off at the end
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bytes);
        const auto text = ApplicationStart::fromArgv (c.bytes);
        EXPECT_EQ (text, c.text);
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), std::numeric_limits<int>::max()));
    }

   #if ! JUCE_WINDOWS   // there the arguments come from the wide command line
    char program[] = "YorlUpdater", bad[] = "--input=caf\xe9", good[] = "--json";
    char* argv[] = { program, bad, good, nullptr };
    juce::StringArray expected;
    expected.add ("--input=caf" + replacement);
    expected.add ("--json");
    EXPECT_EQ (ApplicationStart::arguments (3, argv), expected);
   #endif
}

TEST (Md5Digest, ReferenceVectorsWholeAndInPieces)
{
    struct Case { const char* text; const char* digest; };
    const Case cases[] = {
        { "", "d41d8cd98f00b204e9800998ecf8427e" },
        { "a", "0cc175b9c0f1b6a831c399e269772661" },
        { "abc", "900150983cd24fb0d6963f7d28e17f72" },
        { "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
        { "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b" },
        { "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f" },
        { "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
          "57edf4a22be3c955ac49da2e2107b67a" },
    };
    for (const auto& c : cases)
        for (size_t piece : { (size_t) 1000, (size_t) 1, (size_t) 3, (size_t) 63, (size_t) 64, (size_t) 65 })
            EXPECT_EQ (md5Of (c.text, piece), c.digest) << '"' << c.text << "\" in pieces of " << piece;
}

TEST (Md5Digest, LargeInputMatchesTheReferenceDigest)
{
    juce::MemoryBlock block (3 * 1024 * 1024 + 17);
    for (size_t i = 0; i < block.getSize(); ++i)
        block[i] = (char) (i * 131 + (i >> 12));
    Md5Digest digest;
    const auto* bytes = static_cast<const char*> (block.getData());
    for (size_t at = 0; at < block.getSize(); at += 1 << 20)
        ASSERT_TRUE (digest.update (bytes + at, juce::jmin<size_t> (1 << 20, block.getSize() - at)));
    EXPECT_EQ (digest.finish(), test::referenceMd5 (block));
}

// The log file in folders with non-ASCII names: made only when new, written
// byte for byte, cut back, and failing with a readable reason.
TEST (LogFile, NonAsciiNamesExistingFilesAndMissingFolders)
{
    test::TempFolder temp;
    const auto folder = temp.get().getChildFile (nonAsciiName);
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto path = folder.getChildFile ("update-" + nonAsciiName + ".log");
    const std::string line = juce::String (juce::CharPointer_UTF8 ("user: J\xc3\xbcrgen\n")).toStdString();

    {
        LogFile file;
        ASSERT_EQ (file.createNew (path), LogFile::Created::ok) << LogFile::errorText();
        EXPECT_TRUE (file.isOpen());
        EXPECT_EQ (file.write (line.data(), line.size()), (std::int64_t) line.size());
        EXPECT_EQ (file.write ("half a line", 11), 11);
        EXPECT_TRUE (file.truncate ((std::int64_t) line.size()));
        EXPECT_EQ (file.write ("end\n", 4), 4) << "appends after the cut";
        file.flushToDisk();
    }
    juce::MemoryBlock written;
    ASSERT_TRUE (path.loadFileAsData (written));
    EXPECT_EQ (written.toString(), juce::String (juce::CharPointer_UTF8 (line.c_str())) + "end\n");
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), 1) << "found under its own name";

    struct Case { const char* what; juce::File path; LogFile::Created expected; };
    const Case cases[] = {
        { "a file of that name is there", path, LogFile::Created::exists },
        { "the folder is missing", folder.getChildFile ("missing").getChildFile ("update.log"), LogFile::Created::failed },
        { "the folder's place holds a file", path.getChildFile ("update.log"), LogFile::Created::failed },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LogFile file;
        EXPECT_EQ (file.createNew (c.path), c.expected);
        EXPECT_FALSE (file.isOpen());
        const auto reason = LogFile::errorText();
        EXPECT_FALSE (reason.isEmpty());
        EXPECT_EQ (reason, reason.trim()) << "no line break at its end";
    }
    ASSERT_TRUE (path.loadFileAsData (written));
    EXPECT_TRUE (written.toString().endsWith ("end\n")) << "an existing file is never taken over";
}

// Standard output pointed elsewhere for the length of a test, then put back.
class RedirectedOutput
{
public:
   #if JUCE_WINDOWS
    explicit RedirectedOutput (HANDLE to) : saved (GetStdHandle (STD_OUTPUT_HANDLE)) { SetStdHandle (STD_OUTPUT_HANDLE, to); }
    ~RedirectedOutput() { SetStdHandle (STD_OUTPUT_HANDLE, saved); }

private:
    HANDLE saved;
   #else
    explicit RedirectedOutput (int to) : saved (::dup (STDOUT_FILENO)) { std::fflush (stdout); ::dup2 (to, STDOUT_FILENO); }
    ~RedirectedOutput() { std::fflush (stdout); ::dup2 (saved, STDOUT_FILENO); ::close (saved); }

private:
    int saved;
   #endif
};

// A file takes plain lines and has no width; a terminal (a console on
// Windows) has the width it is set to and takes cursor movements, the mode
// read back from the terminal itself.
TEST (TerminalOutput, FileOrTerminalWidthAndMode)
{
    test::TempFolder temp;
    const auto file = temp.file ("out.txt");
   #if JUCE_WINDOWS
    const auto fileHandle = CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_WRITE, 0, nullptr,
                                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE (fileHandle, INVALID_HANDLE_VALUE);
    {
        RedirectedOutput redirected (fileHandle);
        EXPECT_FALSE (TerminalOutput::isTerminal());
        EXPECT_EQ (TerminalOutput::columns(), 0);
    }
    CloseHandle (fileHandle);

    if (GetConsoleWindow() == nullptr)
        AllocConsole();   // a console of the test's own when it was started without one
    const auto console = CreateConsoleScreenBuffer (GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                    nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    ASSERT_NE (console, INVALID_HANDLE_VALUE);
    ASSERT_TRUE (SetConsoleScreenBufferSize (console, COORD { 100, 300 }));
    SMALL_RECT window { 0, 0, 99, 24 };
    SetConsoleWindowInfo (console, TRUE, &window);
    CONSOLE_SCREEN_BUFFER_INFO info {};
    ASSERT_TRUE (GetConsoleScreenBufferInfo (console, &info));
    {
        RedirectedOutput redirected (console);
        EXPECT_EQ (TerminalOutput::columns(), info.srWindow.Right - info.srWindow.Left + 1);
        EXPECT_GT (TerminalOutput::columns(), 0);
        const bool terminal = TerminalOutput::isTerminal();
        DWORD mode = 0;
        ASSERT_TRUE (GetConsoleMode (console, &mode));
        EXPECT_EQ (terminal, (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0)
            << "cursor movements only where the console really took the mode";
    }
    CloseHandle (console);
   #else
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE (fd, 0);
    {
        RedirectedOutput redirected (fd);
        EXPECT_FALSE (TerminalOutput::isTerminal());
        EXPECT_EQ (TerminalOutput::columns(), 0);
    }
    ::close (fd);

    const int master = ::posix_openpt (O_RDWR | O_NOCTTY);
    ASSERT_GE (master, 0);
    ASSERT_EQ (::grantpt (master), 0);
    ASSERT_EQ (::unlockpt (master), 0);
    const int terminal = ::open (::ptsname (master), O_RDWR | O_NOCTTY);
    ASSERT_GE (terminal, 0);
    winsize size {};
    size.ws_col = 100;
    size.ws_row = 25;
    ASSERT_EQ (::ioctl (terminal, TIOCSWINSZ, &size), 0);
    {
        RedirectedOutput redirected (terminal);
        EXPECT_TRUE (TerminalOutput::isTerminal());
        EXPECT_EQ (TerminalOutput::columns(), 100);
    }
    ::close (terminal);
    ::close (master);
   #endif
}

#if JUCE_WINDOWS
// Text with non-ASCII letters reaches a console as the letters themselves,
// whatever its code page (read back from the console's own cells), and a file
// or pipe as UTF-8 bytes.
TEST (TerminalOutput, ConsoleShowsNonAsciiLettersFilesGetUtf8)
{
    if (GetConsoleWindow() == nullptr)
        AllocConsole();
    const auto console = CreateConsoleScreenBuffer (GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                    nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    ASSERT_NE (console, INVALID_HANDLE_VALUE);
    ASSERT_TRUE (SetConsoleScreenBufferSize (console, COORD { 100, 300 }));
    const auto savedCodePage = GetConsoleOutputCP();
    SetConsoleOutputCP (850);   // a Western European console's usual page, not UTF-8
    auto* const savedBuffer = std::cout.rdbuf();
    {
        RedirectedOutput redirected (console);
        TerminalOutput::useStartingConsole();
        // A letter split across two writes still comes out whole.
        std::cout << "Update log: C:\\users\\" << std::string ("J\xc3", 2);
        std::cout << std::string ("\xbcrgen M\xc3\xbcller \xe6\x97\xa5\xe6\x9c\xac\n");
        std::cout.flush();
    }
    std::cout.rdbuf (savedBuffer);
    SetConsoleOutputCP (savedCodePage);

    std::wstring cells (100, L' ');
    DWORD read = 0;
    ASSERT_TRUE (ReadConsoleOutputCharacterW (console, cells.data(), (DWORD) cells.size(), COORD { 0, 0 }, &read));
    CloseHandle (console);
    const auto shown = juce::String (cells.c_str(), (size_t) read).trimEnd();
    EXPECT_EQ (shown, "Update log: C:\\users\\" + nonAsciiName);
}
#endif

// The events that end a run from outside reach the message thread as one call
// each: on Linux SIGTERM, SIGHUP and (when asked) SIGINT; on Windows the
// console's Ctrl-C and Ctrl-Break.
TEST (TerminationSignals, EachEventBecomesOneCallOnTheMessageThread)
{
    enum class Sent { yes, failed, notHere };
    struct Case { const char* what; std::function<Sent()> send; };
   #if JUCE_WINDOWS
    if (GetConsoleWindow() == nullptr)
        AllocConsole();
    // A process started with Ctrl-C ignored passes that on; a handler must
    // still see it.
    SetConsoleCtrlHandler (nullptr, FALSE);
    const auto generate = [] (DWORD event)
    {
        if (GenerateConsoleCtrlEvent (event, 0))
            return Sent::yes;
        // Wine 8's console refuses to generate Ctrl-Break (ERROR_INVALID_HANDLE);
        // Windows does.
        const bool wine = GetProcAddress (GetModuleHandleW (L"ntdll.dll"), "wine_get_version") != nullptr;
        return wine && event == CTRL_BREAK_EVENT ? Sent::notHere : Sent::failed;
    };
    const Case cases[] = {
        { "Ctrl-C", [&] { return generate (CTRL_C_EVENT); } },
        { "Ctrl-Break", [&] { return generate (CTRL_BREAK_EVENT); } },
    };
   #else
    const auto raise = [] (int signal) { return ::raise (signal) == 0 ? Sent::yes : Sent::failed; };
    const Case cases[] = {
        { "SIGTERM", [&] { return raise (SIGTERM); } },
        { "SIGHUP", [&] { return raise (SIGHUP); } },
        { "SIGINT", [&] { return raise (SIGINT); } },
    };
    struct sigaction before {};
    ::sigaction (SIGTERM, nullptr, &before);
   #endif
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::atomic<int> calls { 0 };
        std::atomic<bool> onMessageThread { false };
        {
            TerminationSignals signals ([&]
                                        {
                                            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
                                            ++calls;
                                        },
                                        true);
            const auto sent = c.send();
            if (sent == Sent::notHere)
            {
                std::cout << c.what << " cannot be generated here (Wine): not tested" << std::endl;
                continue;
            }
            ASSERT_EQ (sent, Sent::yes);
            EXPECT_TRUE (test::runMessageLoopUntil ([&] { return calls > 0; }));
            test::runMessageLoopUntil ([] { return false; }, 200);
        }
        EXPECT_EQ (calls.load(), 1);
        EXPECT_TRUE (onMessageThread.load());
    }
   #if ! JUCE_WINDOWS
    struct sigaction after {};
    ::sigaction (SIGTERM, nullptr, &after);
    EXPECT_EQ (after.sa_handler, before.sa_handler) << "the handler that was there before is back";
   #endif
}

// The program installed into a folder whose name has spaces and non-ASCII
// letters, started by its full path from another folder: it finds its images
// beside it (the layout the build and the installers share) and updates the
// demo's device.
TEST (ProgramLocation, FindsItsImagesFromANonAsciiInstallFolder)
{
    test::TempFolder temp;
    const auto installed = temp.get().getChildFile (nonAsciiName + " Updater");
    const auto demo = test::demoProgram();
    const auto program = installed.getChildFile ("bin").getChildFile (demo.getFileName());
    const auto images = program.getParentDirectory().getChildFile (ShippedFirmware::resourceFolderFromExecutable);
    ASSERT_TRUE (program.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (images.createDirectory().wasOk());
    ASSERT_TRUE (demo.copyFileTo (program));
    program.setExecutePermission (true);
    for (const auto& image : test::shippedImagesFolder().findChildFiles (juce::File::findFiles, false, "*.BIN"))
        ASSERT_TRUE (image.copyFileTo (images.getChildFile (image.getFileName())));

    const auto previous = juce::File::getCurrentWorkingDirectory();
    temp.get().setAsCurrentWorkingDirectory();
   #if ! JUCE_WINDOWS
    // Its log in the test's folder, not the user's.
    const auto savedState = juce::SystemStats::getEnvironmentVariable ("XDG_STATE_HOME", {});
    ::setenv ("XDG_STATE_HOME", temp.get().getFullPathName().toRawUTF8(), 1);
   #endif
    juce::ChildProcess child;
    const bool started = child.start (juce::StringArray { program.getFullPathName(), "--update", "--port", "K4x", "--delay", "0" });
   #if ! JUCE_WINDOWS
    ::setenv ("XDG_STATE_HOME", savedState.toRawUTF8(), 1);
   #endif
    previous.setAsCurrentWorkingDirectory();
    ASSERT_TRUE (started);
    const auto output = child.readAllProcessOutput();
    EXPECT_TRUE (child.waitForProcessToFinish (60000));
    EXPECT_EQ (child.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains (UpdateTexts::completed)) << output;
}

// The program's folder in PATH: added once whatever way an entry already
// names it, removed wherever it stands, every other entry left as it was.
TEST (SearchPathEntry, AddsOnceAndRemovesOnlyTheFolder)
{
    const juce::String folder = "C:\\Werkzeuge f\xc3\xbcr M\xc3\xbcller\\Yorl K4x Updater";
    const juce::String system = "%SystemRoot%\\system32;%SystemRoot%";
    struct Case { const char* what; juce::String path, added, removed; };
    const Case cases[] = {
        { "no PATH yet", "", folder, "" },
        { "others only", system, system + ";" + folder, system },
        { "a final separator", system + ";", system + ";" + folder, system + ";" },
        { "there already", system + ";" + folder, system + ";" + folder, system },
        { "there in other letters, a final backslash",
          folder.toUpperCase() + "\\;" + system, folder.toUpperCase() + "\\;" + system, system },
        { "there quoted, in the middle", "C:\\a;\"" + folder + "\";C:\\b", "C:\\a;\"" + folder + "\";C:\\b", "C:\\a;C:\\b" },
        { "twice, with an empty entry", folder + ";;C:\\a;" + folder, folder + ";;C:\\a;" + folder, ";C:\\a" },
        { "a longer folder of the same start", folder + " 2", folder + " 2;" + folder, folder + " 2" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (SearchPathEntry::withFolder (c.path, folder), c.added);
        EXPECT_EQ (SearchPathEntry::withoutFolder (c.path, folder), c.removed);
    }
}

#if JUCE_WINDOWS
// In the registry: a PATH far longer than an installer's strings, an
// expandable string, comes back whole and of the same type after the folder
// went in and out again.
TEST (SearchPathEntry, RegistryRoundTripKeepsALongPathWhole)
{
    HKEY key = nullptr;
    ASSERT_EQ (RegCreateKeyExW (HKEY_CURRENT_USER, L"Environment", 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                                nullptr, &key, nullptr), ERROR_SUCCESS);
    const auto read = [key] (DWORD& type)
    {
        DWORD bytes = 0;
        if (RegQueryValueExW (key, L"Path", nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS)
            return juce::String ("(none)");
        std::wstring value (bytes / sizeof (wchar_t) + 1, L'\0');
        RegQueryValueExW (key, L"Path", nullptr, &type, reinterpret_cast<BYTE*> (value.data()), &bytes);
        return juce::String (value.c_str());
    };
    DWORD savedType = 0;
    const auto saved = read (savedType);

    juce::String longPath = "%USERPROFILE%\\bin";
    for (int i = 0; longPath.length() < 5000; ++i)
        longPath << ";C:\\Tools\\Some Vendor\\Product " << i << "\\bin";
    const auto* text = longPath.toWideCharPointer();
    ASSERT_EQ (RegSetValueExW (key, L"Path", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*> (text),
                               (DWORD) ((std::wcslen (text) + 1) * sizeof (wchar_t))), ERROR_SUCCESS);

    const auto folder = "C:\\Programme\\" + nonAsciiName;
    juce::String error;
    DWORD type = 0;
    EXPECT_TRUE (SearchPathEntry::add (SearchPathEntry::Scope::user, folder, error)) << error;
    EXPECT_EQ (read (type), longPath + ";" + folder);
    EXPECT_EQ (type, (DWORD) REG_EXPAND_SZ);
    EXPECT_TRUE (SearchPathEntry::add (SearchPathEntry::Scope::user, folder, error)) << error;
    EXPECT_EQ (read (type), longPath + ";" + folder) << "added once";
    EXPECT_TRUE (SearchPathEntry::remove (SearchPathEntry::Scope::user, folder, error)) << error;
    EXPECT_EQ (read (type), longPath);
    EXPECT_EQ (type, (DWORD) REG_EXPAND_SZ);

    if (saved == "(none)")
        RegDeleteValueW (key, L"Path");
    else
        RegSetValueExW (key, L"Path", 0, savedType, reinterpret_cast<const BYTE*> (saved.toWideCharPointer()),
                        (DWORD) ((std::wcslen (saved.toWideCharPointer()) + 1) * sizeof (wchar_t)));
    RegCloseKey (key);
}
#endif
