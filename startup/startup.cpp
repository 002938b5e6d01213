#include "startup/startup.h"

#include "startup/loadsettings.h"

void RunStartup(ScanContext& ctx, const std::string& executablePath, const std::string& iniPath,
                StartupState& state) {
    ctx.CounterFrequency = ctx.clock.Frequency();
    ctx.FOnline = 0;
    LoadSettingsFrom(iniPath, executablePath, state.FIniFileName, state.settings);
    ctx.FOnline = ConnectDevice(ctx.device, ctx.clock, ctx.window, ctx.options, state.settings);
    if (ctx.FOnline)
        ctx.window.SetTitle(executablePath.substr(ExecutableFolder(executablePath).size()) +
                            " - Online Mode");
}
