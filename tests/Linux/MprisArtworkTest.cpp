#include "Platform/Linux/MprisArtwork.h"

#include "TestSupport/LeavesWithoutWaiting.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A player's artwork link to a local file.

TEST(MprisArtworkTest, ReadsARegularFileWithinTheLimitOnly)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString cover = directory.filePath(QStringLiteral("cover.png"));
    QFile file(cover);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'p'));
    file.close();

    const auto bytes = MprisArtwork::readLocal(QUrl::fromLocalFile(cover));
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->size(), 4096);

    // Over the limit, empty, missing, a folder, or not a local file at all: nothing.
    EXPECT_FALSE(MprisArtwork::readLocal(QUrl::fromLocalFile(cover), 4095).has_value());
    const QString empty = directory.filePath(QStringLiteral("empty.png"));
    QFile(empty).open(QIODevice::WriteOnly);
    EXPECT_FALSE(MprisArtwork::readLocal(QUrl::fromLocalFile(empty)).has_value());
    EXPECT_FALSE(MprisArtwork::readLocal(QUrl::fromLocalFile(directory.filePath(QStringLiteral("gone.png")))));
    EXPECT_FALSE(MprisArtwork::readLocal(QUrl::fromLocalFile(directory.path())).has_value());
    EXPECT_FALSE(MprisArtwork::readLocal(QUrl(QStringLiteral("https://example.com/cover.png"))).has_value());
    EXPECT_FALSE(MprisArtwork::readLocal(QUrl(QStringLiteral("file://elsewhere.example/cover.png"))).has_value());
}

TEST(MprisArtworkTest, ANamedPipeInPlaceOfTheImageIsRefusedWithoutWaiting)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString pipe = directory.filePath(QStringLiteral("cover.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // A blocking open would wait here for a writer that never comes; the test's own writer
    // comes, late, only to end such a wait.
    bool read = true;
    const auto reading = [&] { read = MprisArtwork::readLocal(QUrl::fromLocalFile(pipe)).has_value(); };
    const auto writer = [&] { ::close(::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK)); };
    EXPECT_TRUE(leavesWithoutWaiting(reading, writer)) << "the reading waited for a writer";
    EXPECT_FALSE(read);
}
