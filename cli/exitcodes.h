// scanrec's exit codes; scripts rely on them, so their meaning never changes.
#pragma once

enum ExitCode : int {
    kExitDone = 0,          // every record the board delivered was logged
    kExitNotConnected = 1,  // the board could not be connected
    kExitUsage = 2,         // bad command line, unusable file or settings: board untouched
    kExitScanFailed = 3,    // a refused start or stop, a failed read ("Fehler beim Scan"), ...
    kExitNotLogged = 4,     // the recording ran, but records were lost
    kExitSignalBase = 128,  // + the signal's number: ended by it before the recording started
};
