// The window port of scanrec: the controls as state, texts as lines on standard error. A title
// change is "title: <text>", a message box "<caption>: <text>", a changed edit line or label
// "<control>: <text>". The labels that the tick and the single-shot wait rewrite all the time
// (status, count, loop counter) feed the progress line instead.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "cli/console.h"
#include "platform/windowport.h"

class ConsoleWindow final : public WindowPort {
  public:
    explicit ConsoleWindow(Console& console);

    struct Box {
        std::string caption, text;
    };

    // Asked between the passes of the single-shot wait: true ends the wait (as Escape does).
    std::function<bool()> cancelWait;

    const std::string& Text(Control c) const { return texts_[Index(c)]; }
    const std::string& Title() const { return title_; }
    const std::vector<Box>& Boxes() const { return boxes_; }
    bool TerminateRequested() const { return terminate_; }
    bool WaitWasCancelled() const { return waitCancelled_; }
    void SetPosition(int position) { position_ = position; }
    // Prints the running labels that changed since they were last printed.
    void PrintRunningLabels();

    void SetTitle(const std::string& text) override;
    void SetText(Control c, const std::string& text) override;
    bool Checked(Control c) override { return checked_[Index(c)]; }
    void SetChecked(Control c, bool checked) override { checked_[Index(c)] = checked; }
    void SetEnabled(Control, bool) override {}  // nothing to press on a console
    int Position(Control) override { return position_; }
    void RepaintNow(Control) override {}
    void RepaintWindow() override {}
    // Never blocks: nothing can press OK, and a box that returns at once lets no tick run in
    // between, which is the order the window's guards keep anyway.
    void ShowMessage(const std::string& text, const std::string& caption) override;
    void Terminate() override { terminate_ = true; }
    bool WaitCancelled() override;

    static bool IsRunningLabel(Control c);

  private:
    static std::size_t Index(Control c) { return static_cast<std::size_t>(c); }

    Console& console_;
    std::string title_ = "MainWindow";
    std::array<std::string, kControlCount> texts_{};
    std::array<std::string, kControlCount> printed_{};  // running labels as last printed
    std::array<bool, kControlCount> checked_{};
    int position_;
    std::vector<Box> boxes_;
    bool terminate_ = false;
    bool waitCancelled_ = false;
};
