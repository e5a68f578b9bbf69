/*
 * Converts login item statuses to and from their names through one shared table.
 */
#include "Platform/LaunchAtLogin.h"

QString toString(LoginItemStatus value) { return LoginItemStatusTexts.toText(value); }

bool fromString(QStringView text, LoginItemStatus *out) { return LoginItemStatusTexts.read(text, out); }
