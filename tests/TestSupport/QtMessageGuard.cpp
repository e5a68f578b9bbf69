/*
 * Checks Qt messages above info level against a shared table of expectations and turns the
 * unmatched ones into test failures. Each ExpectQtMessage owns one entry, from its constructor
 * until its destructor removes it and compares the count. Messages can come from several threads,
 * so the table is used only under the mutex.
 */
#include "TestSupport/QtMessageGuard.h"

#include <QtCore/QtGlobal>

#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace {

struct Expectation
{
    QRegularExpression pattern;
    int count = 0;
};

std::mutex g_mutex;
std::map<int, Expectation> g_expected;
int g_nextId = 1;

void handler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    {
        std::lock_guard lock(g_mutex);
        // Ids rise, so the oldest matching guard takes the message; a newer guard with an
        // overlapping pattern does not count it.
        for (auto &[id, expectation] : g_expected) {
            if (expectation.pattern.match(message).hasMatch()) {
                ++expectation.count;
                return;
            }
        }
    }
    ADD_FAILURE() << "Unexpected Qt message: " << message.toStdString();
}

} // namespace

void installQtMessageGuard() { qInstallMessageHandler(handler); }

ExpectQtMessage::ExpectQtMessage(const QString &pattern, int minimumCount) : m_minimum(minimumCount)
{
    std::lock_guard lock(g_mutex);
    m_id = g_nextId++;
    g_expected.emplace(m_id, Expectation{QRegularExpression(pattern), 0});
}

ExpectQtMessage::~ExpectQtMessage()
{
    int seen = 0;
    {
        std::lock_guard lock(g_mutex);
        seen = g_expected[m_id].count;
        g_expected.erase(m_id);
    }
    EXPECT_GE(seen, m_minimum) << "Expected Qt message did not appear";
}

int ExpectQtMessage::count() const
{
    std::lock_guard lock(g_mutex);
    return g_expected.at(m_id).count;
}
