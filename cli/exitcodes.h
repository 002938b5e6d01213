// scanrec's exit codes; scripts rely on them, so their meaning never changes.
#pragma once

enum ExitCode : int {
    kExitDone = 0,
    kExitNotConnected = 1,  // the board could not be connected (or the settings not written)
    kExitUsage = 2,         // bad command line: nothing was done on the board
    kExitScanFailed = 3,    // a rejected start or stop, a failed read ("Fehler beim Scan"), ...
    kExitNotLogged = 4,     // the recording ran, but records did not reach the log
};
