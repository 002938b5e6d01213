// The widget edge: the plot's data holds UTF-8 std::string texts, the toolkit QString; these
// convert one way and the other where a text is drawn, shown in a control or read from one.
#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

inline QStringList ToQStringList(const std::vector<std::string>& texts) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(texts.size()));
    for (const std::string& t : texts) list << QString::fromStdString(t);
    return list;
}

inline std::vector<std::string> ToUtf8List(const QStringList& texts) {
    std::vector<std::string> list;
    list.reserve(static_cast<std::size_t>(texts.size()));
    for (const QString& t : texts) list.push_back(t.toStdString());
    return list;
}
