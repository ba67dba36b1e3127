/*
 * Builds the services on the system's own MIDI devices and message boxes, held by shared pointers
 * so that copies share them.
 */
#include "PanelServices.h"

#include "../midi/JuceMidiDeviceSystem.h"

PanelServices PanelServices::platformDefaults()
{
    PanelServices services;
    services.midi = std::make_shared<JuceMidiDeviceSystem>();
    services.resources = std::make_shared<ResourceFolder> (ResourceFolder::applicationFolder());
    services.alerts = std::make_shared<AlertPresenter>();
    return services;
}
