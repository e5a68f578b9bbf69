#pragma once

#include "TestSupport/App/ControlSession.h"

#include <QtCore/QSaveFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A test of the built program on a simulated host seeded from a scenario file that the test may
// rewrite while the program runs, as a developer edits it.
class ScenarioAppTest : public ::testing::Test
{
protected:
    // Writes the scenario and starts the program on it.
    void startWith(const QByteArray &scenario)
    {
        ASSERT_TRUE(m_root.isValid());
        m_scenario = m_root.path() + QStringLiteral("/scenario.json");
        write(scenario);
        m_session = std::make_unique<ControlSession>(m_root.path());
        m_session->process().environment().insert(QStringLiteral("TESSARYN_SIMULATION"), m_scenario);
        ASSERT_TRUE(m_session->start()) << m_session->process().standardError().toStdString();
    }

    // Replaces the scenario file in one rename, as editors save.
    void write(const QByteArray &json)
    {
        QSaveFile file(m_scenario);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
        ASSERT_TRUE(file.commit());
    }

    QTemporaryDir m_root;
    QString m_scenario;
    std::unique_ptr<ControlSession> m_session;
};
