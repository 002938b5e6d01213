/*
 * Records every change the logic makes to the window as a text event, in order, and keeps the
 * current title, texts, check and enable states for tests to inspect. The constructor seeds labels
 * and check boxes with start values; a control never set reads as empty text and as enabled.
 * ShowMessage acts as a modal box: it counts open boxes, runs whileBoxOpen while this one counts
 * as open, then closes it, so nested boxes show their depth.
 */
#include "tests/support/fakewindow.h"

FakeWindow::FakeWindow() {
    texts = {
        {Control::laScannerStatus, "---"}, {Control::laScanned, "---"},
        {Control::laRecordSize, "-----"},  {Control::laCntr, "---"},
        {Control::laLsm, "---"},           {Control::buScanStart, "Scan Start"},
        {Control::Edit1, "Edit1"},         {Control::edZusatzinfo, "Zusatz Info"},
    };
    checked = {{Control::cbEndlessScan, true},
               {Control::cbWaitForStrobe, false},
               {Control::cbPhysMem, false}};
}

std::string FakeWindow::Text(Control c) const {
    auto it = texts.find(c);
    return it == texts.end() ? std::string() : it->second;
}

bool FakeWindow::IsEnabled(Control c) const {
    auto it = enabled.find(c);
    return it == enabled.end() || it->second;
}

void FakeWindow::SetTitle(const std::string& text) {
    title = text;
    events.push_back("title:" + text);
}

void FakeWindow::SetText(Control c, const std::string& text) {
    texts[c] = text;
    events.push_back(std::string("text:") + ControlName(c) + ":" + text);
}

// operator[] inserts false for a control never set, so an unknown box reads as unchecked.
bool FakeWindow::Checked(Control c) {
    return checked[c];
}

void FakeWindow::SetChecked(Control c, bool value) {
    checked[c] = value;
    events.push_back(std::string("check:") + ControlName(c) + ":" + (value ? "1" : "0"));
}

void FakeWindow::SetEnabled(Control c, bool value) {
    enabled[c] = value;
    events.push_back(std::string("enable:") + ControlName(c) + ":" + (value ? "1" : "0"));
}

void FakeWindow::RepaintNow(Control c) {
    ++repaints[c];
    // The event carries the control's text at the moment of painting, so a test sees what was
    // visible then.
    events.push_back(std::string("repaint:") + ControlName(c) + ":" + Text(c));
}

void FakeWindow::ShowMessage(const std::string& text, const std::string& caption) {
    // Depth is taken before the count rises: a box opened from within another box's whileBoxOpen
    // gets depth 1, and deepestBox becomes 2.
    Box box{text, caption, openBoxes};
    boxes.push_back(box);
    events.push_back("box:" + caption + ":" + text);
    ++openBoxes;
    if (openBoxes > deepestBox) deepestBox = openBoxes;
    if (whileBoxOpen) whileBoxOpen(box);
    --openBoxes;
    events.push_back("closed:" + caption);
}

bool FakeWindow::WaitCancelled() {
    ++waitPolls;
    // Polls are numbered from 1; without a cancelWaitAt the wait is never cancelled.
    return cancelWaitAt ? cancelWaitAt(waitPolls) : false;
}
