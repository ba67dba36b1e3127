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
// image_files, an array of the images' file names in the device's order;
// emulator_port_name, the name of the device emulator's ports (and the demo's
// units, numbered after it) unless told otherwise.
//
// The waits, as the update runs them (PanelServices::PollLimits), in polls
// of 1 ms (longer on a busy machine): wait_request_polls (Identity,
// Update-mode, Erase and Completion requests), wait_packet_polls (each send
// of a full Code packet on the cable, its share for the bytes included),
// packet_sends, wait_marker_polls, marker_sends, wait_after_completion_polls;
// and in whole seconds, rounded up: wait_request_s, wait_packet_s,
// wait_packet_all_s (all the sends of a packet), wait_marker_all_s (all the
// sends of the marker).
#include "device/DeviceFirmData.h"
#include "device/ProgramInfo.h"
#include "codec/SysExRequests.h"
#include "emulator/EmulatorCommandLine.h"
#include "panel/PanelLayout.h"
#include "services/PanelServices.h"
#include "text/UpdateTexts.h"
#include "resources/ResourceFolder.h"

#include <cmath>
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
int seconds (double polls)
{
    return (int) std::ceil (polls / 1000.0);
}

void printWaits()
{
    const PanelServices::PollLimits limits;
    const int request = limits.forRequest (limits.request, SysExRequests::eraseRequestLength + 2);
    const int packet = limits.forRequest (limits.codePacket,
                                          SysExRequests::codePacketWireBytes (DeviceFirmData::getPacketSize()));
    const int marker = limits.forRequest (limits.marker, (int) sizeof (exd_id) + 2);
    std::printf ("wait_request_polls=%d wait_packet_polls=%d packet_sends=%d\n", request, packet,
                 limits.codePacketSends);
    std::printf ("wait_marker_polls=%d marker_sends=%d wait_after_completion_polls=%d\n", marker, limits.markerSends,
                 limits.afterCompletion);
    std::printf ("wait_request_s=%d wait_packet_s=%d wait_packet_all_s=%d wait_marker_all_s=%d\n", seconds (request),
                 seconds (packet), seconds ((double) packet * limits.codePacketSends),
                 seconds ((double) marker * limits.markerSends));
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
    print ("emulator_port_name", EmulatorCommandLine().portName.toStdString());

    printWaits();

    std::printf ("image_files=(");
    for (const auto& region : DeviceFirmData::getImageRegions())
        std::printf (" %s", ResourceFolder::fileNameOf (region.image).toRawUTF8());
    std::printf (" )\n");
    return 0;
}
