#include "app/errordisplay.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <exception>

namespace {

// The application's title: the running executable's file name without its extension ("Probe"
// for Probe.exe, and for a copy named Probe), as the title line uses the file name.
QString ApplicationTitle() {
    const QString title = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return title.isEmpty() ? QCoreApplication::applicationName() : title;
}

}  // namespace

void ShowErrorDisplay(const QString& message, QWidget* parent) {
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), message, QMessageBox::Ok, parent);
    // Messages carry file paths; a "<" in one must not turn the text into markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

QString CurrentErrorMessage() {
    try {
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unbekannter Fehler");
    }
}
