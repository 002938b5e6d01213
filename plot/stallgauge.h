// A test aid for the GUI thread's responsiveness: while the program traces, a 10 ms timer on the
// GUI thread notes how late it fires; every lateness of 5 ms or more is traced as
// "plot\tstall\tMS", in order with the rest of the trace, so a test can tell which stall fell
// into which part of its run. A handler that holds the thread (a settings file read, a repaint, a
// drain, a box) shows as lateness; without tracing nothing runs.
#pragma once

// Once per process; later calls do nothing.
void StartStallGauge();
