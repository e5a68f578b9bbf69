/*
 * Adds the share's two folders to the desktop host fixture and, at the end, kills the program
 * before releasing the mount.
 */
#include "StoppedShareAppTest.h"

#include <QtCore/QDir>

void StoppedShareAppTest::SetUp()
{
    DesktopHostAppTest::SetUp();
    // A skip or fatal failure in the base only returns from the base's SetUp().
    if (IsSkipped() || HasFatalFailure())
        return;
    TESSARYN_NEED_PEER_PROGRAM(StoppableShare::available(), "bindfs with FUSE");
    m_folder = m_root.filePath(QStringLiteral("share"));
    m_mount = m_root.filePath(QStringLiteral("mount"));
    ASSERT_TRUE(QDir().mkpath(m_folder));
    ASSERT_TRUE(QDir().mkpath(m_mount));
}

void StoppedShareAppTest::TearDown()
{
    if (m_session)
        StoppableShare::endHeldProgram(m_session->process());
    m_share.reset();
    DesktopHostAppTest::TearDown();
}
