/*
 * Exercises three desktop services: bookmarks that identify files by path, device and inode, a
 * clipboard that receives links, and a sharing picker with no service behind it. Each test creates
 * its own service object. The clipboard is the application's shared one, and the picker answers
 * only when the event loop runs, so its test drives that loop by hand.
 */
#include "Platform/Desktop/ClipboardPasteboard.h"
#include "Platform/Desktop/InodeFileAccess.h"
#include "Platform/Unsupported/UnsupportedSharing.h"
#include "TestSupport/PrivateFiles.h"

#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

#include <gtest/gtest.h>

// The pieces both hosts build their services from.

TEST(SharedHostServicesTest, BookmarksKeepTheirStoredFormAndRefuseDamagedOrOversizedData)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString path = root.filePath(QStringLiteral("a.txt"));
    PrivateFiles::writeFile(path, "one");
    InodeFileAccess access;
    CodedError error;
    const auto bookmark = access.createBookmark(QUrl::fromLocalFile(path), FileAccess::Creation::securityScopedReadOnly,
                                                &error);
    ASSERT_TRUE(bookmark.has_value());
    // The form the file tray has stored since its first release: path, device, inode and scope.
    EXPECT_TRUE(bookmark->startsWith("{\"device\":"));
    EXPECT_TRUE(bookmark->contains("\"scoped\":true"));
    const auto resolved = access.resolveBookmark(*bookmark, FileAccess::Resolution::securityScoped, &error);
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ(resolved->url, QUrl::fromLocalFile(path));

    // Dropping the closing brace and adding a long member gives an object that is still well
    // formed, with its original fields intact; its size is the reason for refusal.
    const QByteArray padded = bookmark->chopped(1) + ",\"pad\":\""
        + QByteArray(InodeFileAccess::MaximumBookmarkBytes, 'x') + "\"}";
    for (const QByteArray &bad :
         {padded, QByteArray("{\"path\":\"relative\",\"device\":1,\"inode\":1}"), QByteArray("[]"), QByteArray()}) {
        // Cleared on each pass, so a message left from the previous one cannot satisfy the check
        // below.
        error = {};
        EXPECT_FALSE(access.resolveBookmark(bad, FileAccess::Resolution::plain, &error).has_value())
            << bad.left(40).toStdString();
        EXPECT_EQ(error.description, QStringLiteral("The bookmark data is damaged."));
    }
    // A web address names no local file, so there is nothing to bookmark.
    EXPECT_FALSE(
        access.createBookmark(QUrl(QStringLiteral("https://example.org/a.txt")), FileAccess::Creation::plain, &error));
    EXPECT_EQ(error.domain, InodeFileAccess::errorDomain());
}

TEST(SharedHostServicesTest, ACopiedLinkReachesTheDesktopsClipboardAsLinkAndText)
{
    ClipboardPasteboard pasteboard;
    const QUrl url(QStringLiteral("https://example.org/track?id=a b"));
    ASSERT_TRUE(pasteboard.writeURL(url));
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->urls(), QList<QUrl>{url});
    // The text form is percent-encoded, so the space cannot split the link where it is pasted.
    EXPECT_EQ(data->text(), QStringLiteral("https://example.org/track?id=a%20b"));
}

TEST(SharedHostServicesTest, APickerWithoutAShareServiceClosesWithoutAChoiceOnceShown)
{
    UnsupportedSharing sharing;
    EXPECT_FALSE(sharing.canShare());
    EXPECT_EQ(sharing.airDrop(), nullptr);
    QObject owner;
    const QList<QUrl> items{QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))};

    SharingPicker *shown = sharing.createPicker(items, &owner);
    // Both pickers append to this one list, which lets the final count show that the second added
    // nothing.
    QList<SharingService *> choices;
    QObject::connect(shown, &SharingPicker::chose, [&](SharingService *service) { choices.append(service); });
    shown->show(nullptr, {});
    // Never inside show(), where its caller is still setting up.
    EXPECT_TRUE(choices.isEmpty());
    QCoreApplication::processEvents();
    // Exactly one answer, and a null service stands for no choice.
    EXPECT_EQ(choices, QList<SharingService *>{nullptr});

    // One closed before it answered says nothing.
    SharingPicker *closed = sharing.createPicker(items, &owner);
    QObject::connect(closed, &SharingPicker::chose, [&](SharingService *service) { choices.append(service); });
    closed->show(nullptr, {});
    // Closing before the event loop gets a turn cancels the answer that show() would have led to.
    closed->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(choices.size(), 1);
}
