// YorlUpdaterPath: what the Windows installer and uninstaller call to put the
// program's folder into PATH and take it out again (see SearchPathEntry).
//   YorlUpdaterPath add|remove machine|user FOLDER
// Status 0 when done, 1 when PATH could not be changed, 2 for wrong arguments.
// Built for the window subsystem: started by the installer it shows nothing.
#include "system/ApplicationStart.h"
#include "system/SearchPathEntry.h"

#include <iostream>

int main (int argc, char* argv[])
{
    const auto args = ApplicationStart::arguments (argc, argv);
    const bool adding = args[0] == "add";
    if (args.size() != 3 || (! adding && args[0] != "remove") || (args[1] != "machine" && args[1] != "user")
        || ! juce::File::isAbsolutePath (args[2]))
    {
        std::cerr << "usage: YorlUpdaterPath add|remove machine|user FOLDER" << std::endl;
        return 2;
    }
    const auto scope = args[1] == "machine" ? SearchPathEntry::Scope::machine : SearchPathEntry::Scope::user;
    juce::String error;
    const bool done = adding ? SearchPathEntry::add (scope, args[2], error) : SearchPathEntry::remove (scope, args[2], error);
    if (! done)
        std::cerr << "YorlUpdaterPath: " << error << std::endl;
    return done ? 0 : 1;
}
