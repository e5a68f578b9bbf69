#pragma once

#include <QtCore/QJsonObject>

// The JSON object a command's body text holds; text that is no JSON fails the calling test.
QJsonObject jsonBody(const char *json);
