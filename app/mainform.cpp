#include "app/mainform.h"

#include <QCheckBox>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>
#include <vector>

#include "app/formlayout.h"

namespace {

// Keys move the bar the way a horizontal bar reads: left, up and page up towards the minimum.
// QScrollBar inverts its controls for vertical use, which would make Left a step up.
class TimeFactorBar final : public QScrollBar {
  public:
    using QScrollBar::QScrollBar;

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        SliderAction action = SliderNoAction;
        switch (event->key()) {
            case Qt::Key_Left:
            case Qt::Key_Up:
                action = SliderSingleStepSub;
                break;
            case Qt::Key_Right:
            case Qt::Key_Down:
                action = SliderSingleStepAdd;
                break;
            case Qt::Key_PageUp:
                action = SliderPageStepSub;
                break;
            case Qt::Key_PageDown:
                action = SliderPageStepAdd;
                break;
            case Qt::Key_Home:
                action = SliderToMinimum;
                break;
            case Qt::Key_End:
                action = SliderToMaximum;
                break;
            default:
                QScrollBar::keyPressEvent(event);
                return;
        }
        triggerAction(action);
        event->accept();
    }
};

}  // namespace

FormWidgets BuildMainForm(QWidget& window) {
    FormWidgets controls{};
    window.setObjectName(QStringLiteral("MainWindow"));
    window.setWindowTitle(QStringLiteral("MainWindow"));
    // The layout is made for an 11-pixel sans-serif; DejaVu Sans comes with every Debian Qt
    // install, and narrowed to 88 % its captions take about the widths the form was laid out for.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    font.setStretch(88);
    window.setFont(font);
    window.move(kFormLeft, kFormTop);
    window.resize(kClientWidth, kClientHeight);

    std::vector<const FormControl*> tabStops;
    for (const FormControl& f : kFormControls) {
        const QString caption = QString::fromUtf8(f.caption);
        QWidget* w = nullptr;
        switch (f.kind) {
            case ControlKind::Label:
                w = new QLabel(caption, &window);
                break;
            case ControlKind::Button:
                w = new QPushButton(caption, &window);
                break;
            case ControlKind::CheckBox: {
                auto* box = new QCheckBox(caption, &window);
                box->setChecked(f.checked);
                w = box;
                break;
            }
            case ControlKind::Edit:
                w = new QLineEdit(caption, &window);
                break;
            case ControlKind::ScrollBar: {
                auto* bar = new TimeFactorBar(Qt::Horizontal, &window);
                bar->setRange(kTimeFactorMin, kTimeFactorMax);
                bar->setValue(kTimeFactorMin);  // before connecting: the start raises no change
                bar->setSingleStep(1);
                bar->setPageStep(1);
                bar->setFocusPolicy(Qt::StrongFocus);  // a tab stop, operated by the keyboard too
                w = bar;
                break;
            }
        }
        w->setObjectName(QString::fromLatin1(ControlName(f.control)));
        w->setGeometry(f.left, f.top, f.width, f.height);
        if (f.kind == ControlKind::Label) w->adjustSize();
        controls[static_cast<size_t>(f.control)] = w;
        if (f.tabOrder >= 0) tabStops.push_back(&f);
    }
    std::sort(tabStops.begin(), tabStops.end(),
              [](const FormControl* a, const FormControl* b) { return a->tabOrder < b->tabOrder; });
    for (size_t i = 1; i < tabStops.size(); ++i)
        QWidget::setTabOrder(controls[static_cast<size_t>(tabStops[i - 1]->control)],
                             controls[static_cast<size_t>(tabStops[i]->control)]);
    return controls;
}
