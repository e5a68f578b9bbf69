#pragma once

#include "DesktopHostAppTest.h"
#include "StoppableShare.h"

#include <QtCore/QString>

#include <memory>

// The app tests whose program uses a share that stops answering: the share's folder (m_folder),
// which the test fills, and its mount point (m_mount), both empty and made here; the test mounts
// the share through m_share once the folder holds what it needs. At the end the program goes
// first (the mount may hold it), then the share, before the session.
class StoppedShareAppTest : public DesktopHostAppTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    QString m_folder;
    QString m_mount;
    std::unique_ptr<StoppableShare> m_share = std::make_unique<StoppableShare>();
};
