/*
 * Builds the store's user-visible messages from fixed English text, with a field list or a reason
 * inserted where the caller has one. The functions keep no state, so they can be called in any
 * order. None of them goes through tr(), so the wording doesn't follow the user's language.
 */
#include "Store/StoreTexts.h"

#include "Base/DamagedFiles.h"
#include "Store/PreferencesFile.h"

QString StoreTexts::repairedPreferencesText(const QStringList &fields)
{
    // Fields "a" and "b" give "...for this session: a, b. The original file...". The list should
    // hold at least one name, as an empty one leaves nothing between the colon and the full stop.
    return QStringLiteral("Some saved settings were invalid and were repaired for this session: ")
        + fields.join(QStringLiteral(", ")) + QStringLiteral(". The original file will be backed up before saving.");
}

QString StoreTexts::unreadablePreferencesText()
{
    return QStringLiteral("Saved settings could not be read. Calendar, media, and private integrations are off. "
                          "The original file will be backed up before saving new settings.");
}

QString StoreTexts::unusablePreferencesFileText(const CodedError &reason)
{
    // The text for the damaged file comes first; the leading space keeps the two sentences apart.
    return DamagedFiles::unreadableText(PreferencesFile::fileName(), reason)
        + QStringLiteral(" Calendar, media, and private integrations are off.");
}

QString StoreTexts::mirroringPausedText() { return QStringLiteral("Notification mirroring is paused while locked."); }

QString StoreTexts::mirroringNeedsLockIntegrationText()
{
    return QStringLiteral("Mirroring needs the session lock integration to protect notification text.");
}

QString StoreTexts::mirroringWaitingText()
{
    return QStringLiteral("Waiting for a confirmed unlocked session. Lock and unlock your screen to enable mirroring.");
}

QString StoreTexts::mirroringLockUnknownText(const QString &reason)
{
    // The reason ends the message as it is, so it has to bring its own closing punctuation.
    return QStringLiteral("Mirroring waits until the session's lock state is known. ") + reason;
}

QString StoreTexts::saveFailedText(const QString &reason)
{
    return QStringLiteral("Settings apply for this session, but could not be saved: ") + reason;
}

QString StoreTexts::loginItemFailedText(const QString &reason)
{
    return QStringLiteral("Launch at login could not be changed: ") + reason;
}

QString StoreTexts::launchAtLoginUnavailableText()
{
    return QStringLiteral("Launch at login is available in the release app.");
}

QString StoreTexts::developmentLoginItemStatus() { return QStringLiteral("Unavailable in development builds"); }

QString StoreTexts::mirroredSource() { return QStringLiteral("System"); }

// The escape keeps the middle dot independent of the source file's encoding.
QString StoreTexts::senderSeparator() { return QStringLiteral(" \u00B7 "); }
