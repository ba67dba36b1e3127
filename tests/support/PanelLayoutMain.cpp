// panel-layout: the panel's layout (panel/PanelLayout.h) as shell variables,
// for the tests that click and look at the window. The build writes its
// output to bin/panel-layout.sh; the scripts read the numbers from there, never
// from copies of their own. Positions are in the panel, from its top left.
//
// For each child NAME: NAME_x, NAME_y, NAME_w, NAME_h, and its centre NAME_cx,
// NAME_cy; and the main window's title, window_title.
#include "device/DeviceFirmData.h"
#include "panel/PanelLayout.h"

#include <cstdio>

namespace
{
void print (const char* name, const PanelLayout::Bounds& b)
{
    std::printf ("%s_x=%d %s_y=%d %s_w=%d %s_h=%d %s_cx=%d %s_cy=%d\n", name, b.x, name, b.y, name, b.width, name,
                 b.height, name, b.centreX(), name, b.centreY());
}
} // namespace

int main()
{
    std::printf ("# shellcheck shell=bash disable=SC2034\n"
                 "# The panel's layout, made by the build from panel/PanelLayout.h: do not edit.\n");
    std::printf ("window_title='%s Updater'\n", myProduct.toRawUTF8());
    std::printf ("panel_w=%d panel_h=%d\n", PanelLayout::width, PanelLayout::height);
    print ("input_list", PanelLayout::inputBox);
    print ("output_list", PanelLayout::outputBox);
    print ("rescan", PanelLayout::rescanButton);
    print ("counter", PanelLayout::countLabel);
    print ("progress", PanelLayout::progressBar);
    print ("execute", PanelLayout::executeButton);
    print ("exit", PanelLayout::exitButton);
    return 0;
}
