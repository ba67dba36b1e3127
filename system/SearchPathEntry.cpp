/*
 * Edits a semicolon-separated PATH string, and on Windows applies that edit to the registry. The
 * text functions need only JUCE and compare entries in a normalised form, while returning the
 * others as written. Adding and removing in the registry share one routine, which reads the value,
 * passes it through the matching text function, writes it only if the text differs, and then
 * broadcasts the change. Other systems get versions that fail with a message.
 */
#include "SearchPathEntry.h"

#if JUCE_WINDOWS
 #include <windows.h>
#endif

namespace
{
// An entry as Windows compares them: no quotes, no final backslash, any case.
juce::String comparable (const juce::String& entry)
{
    auto text = entry.trim().unquoted().trim();
    while (text.length() > 3 && text.endsWithChar ('\\'))   // "C:\" stays as it is
        text = text.dropLastCharacters (1);
    return text.toLowerCase();
}

bool namesFolder (const juce::String& entry, const juce::String& folder)
{
    // A blank entry never matches, even when the folder is blank too, so blank entries survive a
    // removal.
    return entry.trim().isNotEmpty() && comparable (entry) == comparable (folder);
}

juce::StringArray entriesOf (const juce::String& path)
{
    juce::StringArray entries;
    entries.addTokens (path, ";", {});   // empty entries kept, as they stand
    return entries;
}
} // namespace

juce::String SearchPathEntry::withFolder (const juce::String& path, const juce::String& folder)
{
    for (const auto& entry : entriesOf (path))
        if (namesFolder (entry, folder))
            return path;
    if (path.isEmpty())
        return folder;
    // A final semicolon serves as the separator: C:\A; with C:\B gives C:\A;C:\B and no empty
    // entry between them.
    return path + (path.endsWithChar (';') ? "" : ";") + folder;
}

juce::String SearchPathEntry::withoutFolder (const juce::String& path, const juce::String& folder)
{
    auto entries = entriesOf (path);
    bool removed = false;
    // Backwards, so that a removal does not shift the entries still to be looked at; duplicates of
    // the folder all go.
    for (int i = entries.size(); --i >= 0;)
    {
        if (namesFolder (entries[i], folder))
        {
            entries.remove (i);
            removed = true;
        }
    }
    // With no match the text comes back untouched, which the registry code takes as nothing to
    // write.
    return removed ? entries.joinIntoString (";") : path;
}

#if JUCE_WINDOWS

namespace
{
struct Environment
{
    HKEY root;
    const wchar_t* key;
};

Environment environmentOf (SearchPathEntry::Scope scope)
{
    if (scope == SearchPathEntry::Scope::machine)
        return { HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment" };
    return { HKEY_CURRENT_USER, L"Environment" };
}

juce::String systemMessage (LONG code)
{
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
    // pointer, hence LocalFree below. If it finds no message, the pointer stays null and the bare
    // number is used.
    FormatMessageW (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                    nullptr, (DWORD) code, 0, reinterpret_cast<wchar_t*> (&text), 0, nullptr);
    const juce::String message = text != nullptr ? juce::String (text).trim() : "error " + juce::String ((int) code);
    LocalFree (text);
    return message;
}

bool change (SearchPathEntry::Scope scope, const juce::String& folder, bool adding, juce::String& error)
{
    const auto environment = environmentOf (scope);
    HKEY key = nullptr;
    auto result = RegCreateKeyExW (environment.root, environment.key, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                                   nullptr, &key, nullptr);
    if (result != ERROR_SUCCESS)
    {
        error = "the environment cannot be opened: " + systemMessage (result);
        return false;
    }

    // Read whole: asked for its size first, and again if it grew meanwhile.
    DWORD type = REG_EXPAND_SZ;
    std::wstring value;
    for (;;)
    {
        DWORD bytes = 0;
        result = RegQueryValueExW (key, L"Path", nullptr, &type, nullptr, &bytes);
        // No Path value yet is not a failure: the edit starts from empty text, and a new value is
        // made expandable.
        if (result == ERROR_FILE_NOT_FOUND)
        {
            type = REG_EXPAND_SZ;
            value.clear();
            break;
        }
        if (result != ERROR_SUCCESS)
            break;
        value.assign (bytes / sizeof (wchar_t) + 1, L'\0');
        result = RegQueryValueExW (key, L"Path", nullptr, &type, reinterpret_cast<BYTE*> (value.data()), &bytes);
        if (result == ERROR_MORE_DATA)
            continue;
        // The size is in bytes and may count terminators: C:\A stored with one is 10 bytes, so 5
        // characters, then 4 once it is stripped.
        value.resize (bytes / sizeof (wchar_t));
        while (! value.empty() && value.back() == L'\0')
            value.pop_back();
        break;
    }
    if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND)
    {
        RegCloseKey (key);
        error = "PATH cannot be read: " + systemMessage (result);
        return false;
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ)
    {
        RegCloseKey (key);
        error = "PATH is not text; it is left as it is";
        return false;
    }

    const juce::String before (value.c_str());
    const auto after = adding ? SearchPathEntry::withFolder (before, folder) : SearchPathEntry::withoutFolder (before, folder);
    if (after != before)
    {
        const auto* text = after.toWideCharPointer();
        // The registry wants the size in bytes with the terminator included.
        const auto bytes = (DWORD) ((std::wcslen (text) + 1) * sizeof (wchar_t));
        result = RegSetValueExW (key, L"Path", 0, type, reinterpret_cast<const BYTE*> (text), bytes);
    }
    RegCloseKey (key);
    // Both conditions are needed: when Path was missing and nothing was written, the result still
    // holds ERROR_FILE_NOT_FOUND, which is no write failure.
    if (result != ERROR_SUCCESS && after != before)
    {
        error = "PATH cannot be written: " + systemMessage (result);
        return false;
    }

    // Explorer, and the consoles started from it afterwards, read the new
    // environment when told; a program that does not answer is not waited for.
    DWORD_PTR answer = 0;
    // Sent even when PATH already was as wanted. Its outcome is not checked, so a silent window
    // cannot turn a finished change into a failure.
    SendMessageTimeoutW (HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM> (L"Environment"),
                         SMTO_ABORTIFHUNG, 5000, &answer);
    return true;
}
} // namespace

bool SearchPathEntry::add (Scope scope, const juce::String& folder, juce::String& error)
{
    return change (scope, folder, true, error);
}

bool SearchPathEntry::remove (Scope scope, const juce::String& folder, juce::String& error)
{
    return change (scope, folder, false, error);
}

#else

// Fails without looking at the folder, so callers need no platform check of their own but must
// handle false.
bool SearchPathEntry::add (Scope, const juce::String&, juce::String& error)
{
    error = "only Windows keeps PATH in its registry";
    return false;
}

bool SearchPathEntry::remove (Scope, const juce::String&, juce::String& error)
{
    error = "only Windows keeps PATH in its registry";
    return false;
}

#endif
