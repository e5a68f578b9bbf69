#include "Control/DevelopmentCommands.h"
#include "Control/DevelopmentSnapshot.h"
#include "TestSupport/QtMessageGuard.h"

#include <gtest/gtest.h>

namespace {

using ControlError = DevelopmentCommands::ControlError;

} // namespace

// Features register their rows from their own files, so two may pick the same action: the row
// that came first stays and answers, whatever kind of row the second one is.
TEST(DevelopmentRegistrationTest, ASecondRowForAnActionIsRefused)
{
    DevelopmentCommands table;
    int first = 0;
    int second = 0;
    ASSERT_TRUE(table.add(QStringLiteral("expand"), [&] { ++first; }));
    {
        ExpectQtMessage warning(QStringLiteral("\"expand\" is registered twice"), 2);
        EXPECT_FALSE(table.add(QStringLiteral("expand"), [&] { ++second; }));
        EXPECT_FALSE(table.add(QStringLiteral("expand"), &DevelopmentCommands::tab, [&](Tab) { ++second; }));
    }
    EXPECT_EQ(table.actions(), QStringList{QStringLiteral("expand")});

    EXPECT_EQ(table.dispatch(QStringLiteral("expand"), {}), std::nullopt);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(table.dispatch(QStringLiteral("collapse"), {}),
              ControlError::invalid(QStringLiteral("Unknown command action.")));
}

// A second member under a key would silently replace the first one's value in the object.
TEST(DevelopmentRegistrationTest, ASecondMemberForAKeyIsRefused)
{
    DevelopmentSnapshot snapshot;
    const auto one = [](const DevelopmentSnapshot::Context &, SnapshotEncoder &) { return QJsonValue(1); };
    ASSERT_TRUE(snapshot.add(QStringLiteral("app"), one));
    {
        ExpectQtMessage warning(QStringLiteral("is registered twice"), 3);
        EXPECT_FALSE(snapshot.add(QStringLiteral("app"), one));
        // The two lists belong to the snapshot itself; features add texts to them instead.
        EXPECT_FALSE(snapshot.add(QStringLiteral("errors"), one));
        EXPECT_FALSE(snapshot.add(QStringLiteral("notices"), one));
    }
    EXPECT_EQ(snapshot.keys(),
              (QStringList{QStringLiteral("app"), QStringLiteral("errors"), QStringLiteral("notices")}));
}
