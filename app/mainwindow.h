// The one window: its controls built from the form description, the handlers that forward to
// the logic, and the window port through which its presenter shows the logic's outcomes.
#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/blockingwait.h"
#include "app/windowport.h"
#include "app/windowpresenter.h"
#include "device/device.h"
#include "platform/clock.h"
#include "scan/scancontext.h"

class QTimer;
class LivePlot;

class TMainWindow : public QWidget, public WindowPort {
    Q_OBJECT

  public:
    // `executablePath` locates the settings file and names the online title.
    TMainWindow(Device& device, Clock& clock, const QString& executablePath,
                QWidget* parent = nullptr);
    ~TMainWindow() override;

    // Each handler shows an error that escapes it with the standard error display and returns.
    void FormCreate();
    void TimerTimer();
    void buScanStartClick();
    void sbTimeFactorChange();
    void buClearUserClick();
    // Opens the live plot window (F2, the background's context menu, --plot).
    void ShowLivePlot();

    ScanContext& Context() { return *ctx_; }

    // --- WindowPort ---
    void SetTitle(const std::string& text) override;
    void SetText(Control c, const std::string& text) override;
    void SetToolTip(Control c, const std::string& text) override;
    bool Checked(Control c) override;
    void SetChecked(Control c, bool checked) override;
    void SetEnabled(Control c, bool enabled) override;
    int Position(Control c) override;
    void RepaintNow(Control c) override;
    void RepaintWindow() override;
    void ShowMessage(const std::string& text, const std::string& caption) override;
    void Terminate() override;
    bool WaitCancelled() override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    QWidget* Widget(Control c) const { return controls_[static_cast<size_t>(c)]; }
    void Handle(const std::function<void()>& handler);

    QString executablePath_;
    Device& device_;
    WindowPresenter presenter_;
    std::unique_ptr<ScanContext> ctx_;  // holds the 144 KB scan buffer
    std::array<QWidget*, kControlCount> controls_{};
    QTimer* Timer = nullptr;
    std::unique_ptr<BlockingWait> wait_;
    std::unique_ptr<LivePlot> livePlot_;  // made and fed from the first time it is shown
    bool closePending_ = false;
    int handlerDepth_ = 0;
};
