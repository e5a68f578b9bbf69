/*
 * Runs AutostartLoginItem on temporary folders and compares its answers with the file on disk. The
 * status follows the file's present content, so an edit made behind the object's back changes it.
 * Registering and unregistering return an empty optional on success and an error otherwise.
 */
#include "Platform/Linux/AutostartLoginItem.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

// Launch at login as the XDG autostart entry in the user's configuration folder.

TEST(AutostartLoginItemTest, RegisteringWritesTheEntryAndUnregisteringRemovesIt)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    // The identifier becomes the entry's file name, and the space and quotes in the program path
    // force Exec to be quoted.
    AutostartLoginItem item(config.path(), QStringLiteral("app.tessaryn.Tessaryn"),
                            QStringLiteral("/opt/My \"Apps\"/tessaryn"));
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);

    EXPECT_EQ(item.registerLoginItem(), std::nullopt);
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
    QFile entry(config.filePath(QStringLiteral("autostart/app.tessaryn.Tessaryn.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    entry.close();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\nType=Application\n"));
    // The path is wrapped in quotes and each inner quote gets a backslash. Matching both newlines
    // shows that no arguments follow it.
    EXPECT_TRUE(text.contains("\nExec=\"/opt/My \\\"Apps\\\"/tessaryn\"\n")) << text.toStdString();

    // Switched off in the desktop's own settings: not registered.
    ASSERT_TRUE(entry.open(QIODevice::Append));
    // This counts on the entry ending in a newline with [Desktop Entry] as its last group;
    // otherwise the key would land elsewhere.
    entry.write("Hidden=true\n");
    entry.close();
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);

    EXPECT_EQ(item.unregisterLoginItem(), std::nullopt);
    EXPECT_FALSE(entry.exists());
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    // Unregistering what is not there succeeds.
    EXPECT_EQ(item.unregisterLoginItem(), std::nullopt);
}

TEST(AutostartLoginItemTest, AFolderThatCannotBeMadeIsAWriteFailure)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    // A file where the configuration folder should be.
    const QString blocked = directory.filePath(QStringLiteral("config"));
    // No folder can be made beneath a plain file, whatever the user's permissions, so the failure
    // also occurs for root.
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    AutostartLoginItem item(blocked, QStringLiteral("tessaryn"), QStringLiteral("/usr/bin/tessaryn"));
    const std::optional<CodedError> failure = item.registerLoginItem();
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->is(CodedError::fileDomain(), CodedError::FileWriteNoPermission));
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    // Without any configuration folder at all, the same.
    AutostartLoginItem nowhere(QString(), QStringLiteral("tessaryn"), QStringLiteral("/usr/bin/tessaryn"));
    // Here just the presence of an error is checked, not its code.
    EXPECT_TRUE(nowhere.registerLoginItem().has_value());
}
