/*
 * Assembles the real program's services; fields not set here, such as the poll limits and the
 * clock, keep the defaults of their declarations.
 */
#include "PanelServices.h"

#include "../midi/JuceMidiDeviceSystem.h"
#include "../updatelog/UpdateLog.h"

PanelServices PanelServices::platformDefaults()
{
    PanelServices services;
    services.midi = std::make_shared<JuceMidiDeviceSystem>();
    services.images = FirmwareImages::load (ResourceFolder (ResourceFolder::applicationFolder()));
    services.alerts = std::make_shared<AlertPresenter>();
    services.updateListeners.push_back (std::make_shared<UpdateLog> (UpdateLog::defaultFolder()));
    return services;
}
