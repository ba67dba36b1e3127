#pragma once

#include <juce_core/juce_core.h>

// The program's folder in Windows' search path (the PATH of the system's or
// the user's environment), so that `YorlUpdater` typed by name runs from any
// folder in cmd.exe and PowerShell. The installer adds it and the uninstaller
// takes it out again through the small YorlUpdaterPath tool.
//
// The installer's own language cannot do this safely: its strings hold 1024
// characters, and a longer PATH (common on a developer's machine) would be
// read as empty and written back cut. Here the value is read whole, whatever
// its length, and written back with its type (an expandable string keeps its
// %SystemRoot%-style entries).
class SearchPathEntry
{
public:
    SearchPathEntry() = delete;

    // The PATH value with `folder` as its last entry, or unchanged when an
    // entry already names it (letters in any case, with or without a final
    // backslash or quotes).
    static juce::String withFolder (const juce::String& path, const juce::String& folder);

    // The PATH value without any entry naming `folder`; every other entry, an
    // empty one included, stays as it was.
    static juce::String withoutFolder (const juce::String& path, const juce::String& folder);

    // Whose environment: every user's (the machine's, which needs an
    // administrator) or the current user's.
    enum class Scope { machine, user };

    // Adds or removes the folder in that environment's PATH and tells the
    // running programs that the environment changed (new consoles see it).
    // False with `error` set when the environment could not be read or
    // written; on other systems than Windows always false.
    static bool add (Scope scope, const juce::String& folder, juce::String& error);
    static bool remove (Scope scope, const juce::String& folder, juce::String& error);
};
