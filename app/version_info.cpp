/* SPDX-License-Identifier: MIT */
/*
 * version_info.cpp - the version query (command 104): the Eprom firmware word
 * from the driver and the versions the unit returns to a service query, in
 * one message box. Runs on the main thread and sleeps there; the reply bytes
 * come through the IndexMonitorThread into the LocalIndexRing.
 */
#include <windows.h>

#include "app_state.h"
#include "dialog_common.h"
#include "mxusb_protocol.h"
#include "mxusbd.h"
#include "services.h"
#include "version_values.h"

void RunVersionQuery(void)
{
    int eprom = USBMX_GetFirmwareVersion();

    /* Stop and reset with the monitor held off (no byte it took before may
     * pass for a reply), then let it copy the reply into the ring without
     * showing it. */
    HoldMonitor();
    USBMX_ShutUp();
    DisplaySuppressed = 1;
    ClearIndexDisplay();
    ReleaseMonitor();

    int boot_monitor = BootMonitorMode ? 1 : 0;
    SendService(boot_monitor ? SYNTH_SVC_BOOT_VERSION : SYNTH_SVC_VERSION);
    int reply[VERSION_REPLY_NORMAL];
    int wanted = boot_monitor ? VERSION_REPLY_BOOT : VERSION_REPLY_NORMAL;
    /* After {regindexes} the versions wait as message 1280 for this sleeping thread: never seen. */
    int collected = CollectReplyWith(reply, wanted, GetLocalIndex, SleepMs);

    char text[VERSION_TEXT_SIZE];
    FormatVersionText(text, sizeof text, boot_monitor, reply, collected, eprom);
    ShowMessage(MainWindow, "Morvox Utility - Version Info", text, MB_ICONINFORMATION | MB_OK);
    DisplaySuppressed = 0;
}
