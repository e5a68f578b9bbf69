/*
 * Parses JSON text for tests; an array at the root passes the check yet gives an empty object.
 */
#include "TestSupport/JsonBody.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonParseError>

#include <gtest/gtest.h>

QJsonObject jsonBody(const char *json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return document.object();
}
