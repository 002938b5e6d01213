// scanview's commands, one per mode; main() picks one. Each returns the exit code: 0 done,
// 1 a malformed line (the lines before it were used), 2 a wrong argument, no display, a file
// missing, unreadable, empty or changed while read, or an output that cannot be written.
#pragma once

#include "viewer/arguments.h"

int RunStats(const scanview::Arguments& a);
int RunExport(const scanview::Arguments& a);
int RunSpectrum(const scanview::Arguments& a);
int RunStep(const scanview::Arguments& a);
int RunPicture(const scanview::Arguments& a, int argc, char** argv);
int RunXY(const scanview::Arguments& a, int argc, char** argv);
// The window over a file (read while shown), a followed file, or one the operator picks.
int RunWindow(const scanview::Arguments& a, int argc, char** argv);
int RunFollow(const scanview::Arguments& a, int argc, char** argv);
int AskAndShow(int argc, char** argv);
