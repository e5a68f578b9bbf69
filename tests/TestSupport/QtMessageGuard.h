#pragma once

#include <QtCore/QRegularExpression>
#include <QtCore/QString>

// Any Qt warning or critical message fails the running test unless a guard declares it expected.
// Installed once by the test main.
void installQtMessageGuard();

// Declares that messages matching the pattern may appear while the guard lives.
// With minimumCount > 0 the guard also fails the test when fewer matching messages arrived.
class ExpectQtMessage final
{
public:
    explicit ExpectQtMessage(const QString &pattern, int minimumCount = 1);
    ~ExpectQtMessage();
    ExpectQtMessage(const ExpectQtMessage &) = delete;
    ExpectQtMessage &operator=(const ExpectQtMessage &) = delete;

    int count() const;

private:
    int m_id;
    int m_minimum;
};
