#pragma once

#include "Base/CodedError.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

// The store's texts the user sees, and what its pieces show of mirrored banners, apart from the
// store so its pieces need no more than these.
struct StoreTexts
{
    static QString repairedPreferencesText(const QStringList &fields);
    static QString unreadablePreferencesText();
    // A preferences file that cannot be opened or read, named with the reason as every other
    // damaged file is (too large, a folder, a named pipe, a link).
    static QString unusablePreferencesFileText(const CodedError &reason);
    static QString mirroringPausedText();
    static QString mirroringNeedsLockIntegrationText();
    static QString mirroringWaitingText();
    // The lock state is unknown for `reason`, in the words of the desktop service that reads it.
    static QString mirroringLockUnknownText(const QString &reason);
    static QString saveFailedText(const QString &reason);
    static QString loginItemFailedText(const QString &reason);
    static QString launchAtLoginUnavailableText();
    static QString developmentLoginItemStatus();

    // The source label of mirrored banners in the notification queue.
    static QString mirroredSource();
    // Between a mirrored notification's sender and its body: a middle dot between spaces.
    static QString senderSeparator();
    // How many mirrored banners the queue keeps.
    static constexpr int MaximumMirroredNotifications = 30;
};
