/*
 * FOnline is reset before the settings load, so a load that throws leaves it 0. The settings live
 * only for the connect, and the online title is presented only when the device connected.
 */
#include "startup/startup.h"

#include "startup/connection.h"
#include "startup/loadsettings.h"

void RunStartup(ScanContext& ctx, const std::string& executablePath, const std::string& iniPath) {
    ctx.CounterFrequency = ctx.clock.Frequency();
    ctx.FOnline = 0;
    // Needed only to connect: nothing reads them later.
    ConnectionSettings settings;
    LoadSettingsFrom(iniPath, executablePath, settings);
    ctx.FOnline = ConnectDevice(ctx.device, ctx.clock, ctx.front, ctx.options, settings);
    if (ctx.FOnline) ctx.front.Present(WentOnline{ExecutableFileName(executablePath)});
}
