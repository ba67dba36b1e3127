// program-facts: what the tests' scripts need to know of the program, as shell
// variables: the panel's layout (panel/PanelLayout.h), the main window's title
// and the texts of its boxes (text/UpdateTexts.h). The build writes its output
// to bin/program-facts.sh; the scripts read these from there
// (load_program_facts in tests/support/checks.sh), never from copies of their
// own.
//
// Positions are in the panel, from its top left. For each child NAME: NAME_x,
// NAME_y, NAME_w, NAME_h, and its centre NAME_cx, NAME_cy. The texts:
// window_title, text_completed, text_timeout_1 to _5, text_illegal_device,
// text_not_in_update_mode, text_transfer_error; version_line (what --version
// prints) and package_version (the packages' version, in their file names);
// image_files, an array of the images' file names in the device's order.
#include "device/DeviceFirmData.h"
#include "device/ProgramInfo.h"
#include "panel/PanelLayout.h"
#include "text/UpdateTexts.h"
#include "resources/ResourceFolder.h"

#include <cstdio>
#include <string>

namespace
{
void print (const char* name, const PanelLayout::Bounds& b)
{
    std::printf ("%s_x=%d %s_y=%d %s_w=%d %s_h=%d %s_cx=%d %s_cy=%d\n", name, b.x, name, b.y, name, b.width, name,
                 b.height, name, b.centreX(), name, b.centreY());
}

// name='text', the text quoted for the shell whatever it holds.
void print (const std::string& name, const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string ("'\\''") : std::string (1, c);
    std::printf ("%s=%s'\n", name.c_str(), quoted.c_str());
}
} // namespace

int main()
{
    std::printf ("# shellcheck shell=bash disable=SC2034\n"
                 "# Made by the build from the program's own sources: do not edit.\n");
    print ("window_title", myProduct.toStdString() + " Updater");
    std::printf ("panel_w=%d panel_h=%d\n", PanelLayout::width, PanelLayout::height);
    print ("input_list", PanelLayout::inputBox);
    print ("output_list", PanelLayout::outputBox);
    print ("rescan", PanelLayout::rescanButton);
    print ("counter", PanelLayout::countLabel);
    print ("progress", PanelLayout::progressBar);
    print ("execute", PanelLayout::executeButton);
    print ("exit", PanelLayout::exitButton);

    print ("text_error_title", UpdateTexts::errorTitle);
    print ("text_box_button", UpdateTexts::boxButton);
    print ("text_execute", UpdateTexts::executeButton);
    print ("text_exit", UpdateTexts::exitButton);
    print ("text_rescan", UpdateTexts::rescanButton);
    print ("text_completed", UpdateTexts::completed);
    for (int i = 0; i < 5; ++i)
        print ("text_timeout_" + std::to_string (i + 1), UpdateTexts::timeOut[i]);
    print ("text_illegal_device", UpdateTexts::illegalDevice);
    print ("text_not_in_update_mode", UpdateTexts::notInUpdateMode);
    print ("text_transfer_error", UpdateTexts::transferError);

    print ("version_line", ProgramInfo::versionLine().toStdString());
    print ("package_version", ProgramVersion::firmwareRelease);

    std::printf ("image_files=(");
    for (const auto& region : DeviceFirmData::getImageRegions())
        std::printf (" %s", ResourceFolder::fileNameOf (region.image).toRawUTF8());
    std::printf (" )\n");
    return 0;
}
