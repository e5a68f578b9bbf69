#include "App/EventLoopChoice.h"

#include <QtCore/QtGlobal>

#include <gtest/gtest.h>

#include <optional>

// Qt's own event loop for the main thread, chosen through the environment only while the
// application object is made: programs started later inherit nothing of it, and a user's own
// choice stands.
TEST(EventLoopChoiceTest, TheChoiceLastsOnlyWhileTheApplicationIsMadeAndAUsersOwnStands)
{
    const std::optional<QByteArray> saved
        = qEnvironmentVariableIsSet("QT_NO_GLIB") ? std::optional(qgetenv("QT_NO_GLIB")) : std::nullopt;
    const struct
    {
        std::optional<QByteArray> given;
        bool applied;
        std::optional<QByteArray> during;
    } cases[] = {
        {std::nullopt, true, QByteArray("1")},
        {QByteArray("1"), false, QByteArray("1")},
        {QByteArray(""), false, QByteArray("")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given ? c.given->constData() : "unset");
        if (c.given) {
            qputenv("QT_NO_GLIB", *c.given);
        } else {
            qunsetenv("QT_NO_GLIB");
        }
        const bool applied = EventLoopChoice::applyBeforeApplication();
        EXPECT_EQ(applied, c.applied);
        ASSERT_TRUE(qEnvironmentVariableIsSet("QT_NO_GLIB"));
        EXPECT_EQ(qgetenv("QT_NO_GLIB"), *c.during);
        EventLoopChoice::applicationStarted(applied);
        EXPECT_EQ(qEnvironmentVariableIsSet("QT_NO_GLIB"), c.given.has_value()) << "left behind for other programs";
        if (c.given) {
            EXPECT_EQ(qgetenv("QT_NO_GLIB"), *c.given);
        }
    }
    if (saved) {
        qputenv("QT_NO_GLIB", *saved);
    } else {
        qunsetenv("QT_NO_GLIB");
    }
}
