#pragma once

#include <QtCore/QJsonValue>
#include <QtCore/QString>
#include <QtCore/QStringList>

// The words of another operating system and its services (its file manager, its settings app,
// its notification centre, its error domains), which no text a user reads on this desktop uses.
namespace DesktopWords {

// The texts among these that name another system.
QStringList foreign(const QStringList &texts);
// Every text value of a JSON tree, each as "<path>: <text>".
QStringList strings(const QJsonValue &value, const QString &path);

} // namespace DesktopWords
