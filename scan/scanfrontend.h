// The scan as a front end sees it: what the operator chose, whether a blocking wait is to end,
// and every outcome as it happens. The window and scanrec each implement it; tests record it.
#pragma once

#include "scan/scanoutcomes.h"

class ScanFrontEnd {
  public:
    virtual ~ScanFrontEnd() = default;

    // Asked when the scan needs them: a choice may change between two ticks.
    virtual bool EndlessChosen() = 0;
    virtual bool StrobeChosen() = 0;
    virtual bool PhysMemChosen() = 0;
    // Between the passes of the single shot's blocking wait: true ends the wait.
    virtual bool WaitCancelled() = 0;
    // May block (the window's modal box), and ticks may run meanwhile.
    virtual void Present(const ScanOutcome& outcome) = 0;
};
