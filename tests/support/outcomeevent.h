// A scan outcome as one line of a test's trace ("out:Pulled:records=5,scanned=5,drain=1"): its
// type and the figures a test checks, never the wording a window would show, so a scan test can
// check the order of outcomes against the board's calls without depending on the window's texts.
#pragma once

#include <string>

#include "scan/scanoutcomes.h"

std::string OutcomeEvent(const ScanOutcome& outcome);
