// The main window's form built as widgets: every control of the form table at its place, with
// its caption, state and tab order. The handlers are connected by the window.
#pragma once

#include <QWidget>
#include <array>

#include "app/windowport.h"

using FormWidgets = std::array<QWidget*, kControlCount>;

// Builds the controls as children of `window`, sizes and titles it, and returns them by control.
FormWidgets BuildMainForm(QWidget& window);
