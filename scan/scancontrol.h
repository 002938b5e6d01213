// Scan acquisition: the start/stop toggle, the tick that pulls the recorder, the stop with its
// drain, and the single shot that a start without endless mode runs before it returns. Each
// reports what happens to the context's front end as typed outcomes.
#pragma once

#include <optional>

#include "scan/scancontext.h"

// Scan Start / Scan Stop: starts a scan when none runs, else stops it. Nothing while offline.
void ToggleScan(ScanContext& ctx);
// One read of the recorder's status word, outside the scan's steps (after its stop); empty
// when the read failed or the board is not connected.
std::optional<int32_t> ReadRecorderStatus(ScanContext& ctx);
// Every tick period: polls the status while asked to, and pulls an endless scan's records.
void PullTick(ScanContext& ctx);
// The stop of an active scan: stop command, drain, close, summary.
void StopScan(ScanContext& ctx);
// Waits for the recorder, then reads, times and logs what it recorded.
void RunSingleShot(ScanContext& ctx);
// Sends the stop command alone, for a front end that must leave the board stopped after a scan
// that did not stop it (a refused run command, a single shot whose wait was ended). Returns the
// library's result.
int32_t DisarmRecorder(ScanContext& ctx);
