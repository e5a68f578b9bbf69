#pragma once

#include <QtCore/QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class ControlSession;

// While it lives, every failed assertion of the test is followed by what the test's peers show
// at that moment, so that a wait that timed out says what it saw last: the program's /state
// members and the end of its standard error, and whatever else the test adds (the X desktop's
// stacking and input focus).
class SeenOnFailure final : public ::testing::EmptyTestEventListener
{
public:
    using Describe = std::function<std::string()>;

    SeenOnFailure();
    ~SeenOnFailure() override;
    SeenOnFailure(const SeenOnFailure &) = delete;
    SeenOnFailure &operator=(const SeenOnFailure &) = delete;

    // The program of the session `session` returns (none while it returns null): the /state
    // `members` named, and the last `lines` lines of its standard error.
    void watchProgram(std::function<ControlSession *()> session, QStringList members, int lines = 12);
    // Another view, under `name`.
    void watch(std::string name, Describe describe);
    // Every view, a line each.
    std::string text();

    void OnTestPartResult(const ::testing::TestPartResult &result) override;

private:
    std::vector<std::pair<std::string, Describe>> m_views;
    bool m_describing = false;
};
