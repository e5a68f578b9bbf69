#pragma once

// Helpers for record tests: hand-written JSON fixtures and UTC instants.

#include "TestSupport/Fixtures.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <gtest/gtest.h>

namespace RecordFixtures {

// The object at the top of tests/fixtures/<relativePath>; fails the test when unreadable.
inline QJsonObject load(const char *relativePath)
{
    QFile file(Fixtures::path(QString::fromUtf8(relativePath)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relativePath;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << relativePath;
    EXPECT_TRUE(document.isObject()) << relativePath;
    return document.object();
}

inline QDateTime utc(int year, int month, int day, int hour, int minute, int second = 0, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::UTC);
}

} // namespace RecordFixtures
