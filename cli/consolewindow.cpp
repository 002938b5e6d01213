/*
 * Holds each control's text and check state in arrays indexed by Control and prints a line only
 * when a shown text changes. Status, count and loop counter print only through PrintRunningLabels,
 * which compares them with printed_.
 */
#include "cli/consolewindow.h"

#include "app/formlayout.h"

// printed_ starts equal to texts_, so running labels print only once they differ from their
// caption.
ConsoleWindow::ConsoleWindow(Console& console) : console_(console), position_(kTimeFactorMin) {
    for (const FormControl& f : kFormControls) {
        texts_[Index(f.control)] = f.caption;
        printed_[Index(f.control)] = f.caption;
        checked_[Index(f.control)] = f.checked;
    }
}

bool ConsoleWindow::IsRunningLabel(Control c) {
    return c == Control::laScannerStatus || c == Control::laScanned || c == Control::laCntr;
}

void ConsoleWindow::SetTitle(const std::string& text) {
    // The window's title changes only when the text does.
    if (text == title_) return;
    title_ = text;
    console_.Line("title: " + text);
}

void ConsoleWindow::SetText(Control c, const std::string& text) {
    std::string& now = texts_[Index(c)];
    if (now == text) return;
    now = text;
    for (const FormControl& f : kFormControls) {
        if (f.control != c) continue;
        // Only labels and edit lines print; other kinds keep their text silently.
        const bool shown = f.kind == ControlKind::Label || f.kind == ControlKind::Edit;
        if (shown && !IsRunningLabel(c)) console_.Line(std::string(ControlName(c)) + ": " + text);
    }
}

void ConsoleWindow::PrintRunningLabels() {
    for (Control c : {Control::laScannerStatus, Control::laScanned, Control::laCntr}) {
        if (texts_[Index(c)] == printed_[Index(c)]) continue;
        printed_[Index(c)] = texts_[Index(c)];
        console_.Line(std::string(ControlName(c)) + ": " + texts_[Index(c)]);
    }
}

void ConsoleWindow::ShowMessage(const std::string& text, const std::string& caption) {
    boxes_.push_back({caption, text});
    std::string shown = text;
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
    console_.Line(caption + ": " + shown);
}

bool ConsoleWindow::WaitCancelled() {
    if (!waitCancelled_ && cancelWait && cancelWait()) waitCancelled_ = true;
    return waitCancelled_;
}
