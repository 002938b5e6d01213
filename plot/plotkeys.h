// The plot window's keys: F or End follows, Space or P pauses, + and - zoom, the arrows pan,
// Home shows all, C and M show cursors and measurements, Tab switches the active cursor, , and .
// (< and >) move it a column (Shift: ten), R re-arms the trigger, H holds the view as the
// reference trace (Shift+H clears it).
#pragma once

class PlotWindow;

// Does what `key` (a Qt key code) asks of the window; false for a key the plot does not use.
bool RunPlotKey(PlotWindow& window, int key, bool shift);
