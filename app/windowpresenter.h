// The window's presenter: the scan's outcomes become the window's exact texts, boxes and
// repaints, in the order the window has always shown them; the window's check boxes answer the
// scan's questions. The only place besides the form that knows the controls by name.
#pragma once

#include <string>

#include "app/windowport.h"
#include "scan/scanfrontend.h"

class WindowPresenter final : public ScanFrontEnd {
  public:
    explicit WindowPresenter(WindowPort& window) : window_(window) {}

    bool EndlessChosen() override { return window_.Checked(Control::cbEndlessScan); }
    bool StrobeChosen() override { return window_.Checked(Control::cbWaitForStrobe); }
    bool PhysMemChosen() override { return window_.Checked(Control::cbPhysMem); }
    bool WaitCancelled() override { return window_.WaitCancelled(); }
    void Present(const ScanOutcome& outcome) override;

    // The two service controls, which report by return value: what the window shows before the
    // board's call, and after it.
    void TimeFactorWriting(int32_t factor);
    void Present(const TimeFactorWritten& outcome);
    void ServiceUsersClearing();
    void Present(const ServiceUsersCleared& outcome);

  private:
    struct Visitor;
    WindowPort& window_;
};
