/*
 * Feeds JSON argument objects to the checking functions of DevelopmentCommands and compares the
 * accepted value or the exact refusal. No store, server or updater takes part: the functions get
 * the request body and, for preferences, the current record. Tables pair each input with an
 * expected error or with nothing for acceptance, and refusal() brings the results of different
 * value types into that one form. Inputs that break two rules at once pin the order of the checks,
 * because the text of the refusal shows which one ran first.
 */
#include "Control/DevelopmentCommands.h"

#include "TestSupport/JsonBody.h"

#include <QtCore/QJsonDocument>

#include <gtest/gtest.h>

namespace {

using ControlError = DevelopmentCommands::ControlError;

// A checked result holds either the error or the value. Dropping the value turns every result type
// into the same optional, where empty means accepted.
template<class T> std::optional<ControlError> refusal(const DevelopmentCommands::Checked<T> &checked)
{
    if (const auto *error = std::get_if<ControlError>(&checked))
        return *error;
    return std::nullopt;
}

} // namespace

TEST(DevelopmentCommandsTest, ArgumentsAreTheirTypesAndKnownValues)
{
    const auto tab = ControlError::invalid(QStringLiteral("Unknown tab."));
    const auto target = ControlError::invalid(QStringLiteral("Echo the current compact activity target from state."));
    const auto kind = ControlError::invalid(QStringLiteral("Choose a known overlay category."));
    const auto noChoice = ControlError::invalid(QStringLiteral("Provide a display choice."));
    const auto badChoice = ControlError::invalid(QStringLiteral("Choose a display mode or an available display."));
    // Matching is exact: "files" passes and "Files" does not, and a target UUID in braces is
    // refused. For a display choice, a missing or non-text value gives noChoice, while text that
    // names no mode or display, the empty string included, gives badChoice.
    const std::vector<std::pair<std::optional<ControlError>, std::optional<ControlError>>> cases = {
        {refusal(DevelopmentCommands::tab(jsonBody(R"({"tab":"files"})"))), std::nullopt},
        {refusal(DevelopmentCommands::tab(jsonBody(R"({"tab":"Files"})"))), tab},
        {refusal(DevelopmentCommands::tab(jsonBody(R"({"tab":"weather"})"))), tab},
        {refusal(DevelopmentCommands::tab(jsonBody(R"({})"))), tab},
        {refusal(DevelopmentCommands::compactTarget(jsonBody(R"({"target":"0f2b3c4d-1111-4222-8333-444455556666"})"))),
         std::nullopt},
        {refusal(DevelopmentCommands::compactTarget(jsonBody(R"({"target":"{0F2B3C4D-1111-4222-8333-444455556666}"})"))),
         target},
        {refusal(DevelopmentCommands::compactTarget(jsonBody(R"({"target":"not a token"})"))), target},
        {refusal(DevelopmentCommands::compactTarget(jsonBody(R"({"target":null})"))), target},
        {refusal(DevelopmentCommands::compactTarget(jsonBody(R"({})"))), target},
        {refusal(DevelopmentCommands::hudKind(jsonBody(R"({"kind":"lock"})"))), std::nullopt},
        {refusal(DevelopmentCommands::hudKind(jsonBody(R"({"kind":"Volume"})"))), kind},
        {refusal(DevelopmentCommands::hudKind(jsonBody(R"({"kind":3})"))), kind},
        {refusal(DevelopmentCommands::displayChoice(jsonBody(R"({"choice":"main"})"))), std::nullopt},
        {refusal(DevelopmentCommands::displayChoice(jsonBody(R"({"choice":"37d8832a-2d66-02ca-b9f7-8f30a301b230"})"))),
         std::nullopt},
        {refusal(DevelopmentCommands::displayChoice(jsonBody(R"({"choice":"Main"})"))), badChoice},
        {refusal(DevelopmentCommands::displayChoice(jsonBody(R"({"choice":""})"))), badChoice},
        {refusal(DevelopmentCommands::displayChoice(jsonBody(R"({"choice":true})"))), noChoice},
        {refusal(DevelopmentCommands::displayChoice(jsonBody(R"({})"))), noChoice},
    };
    // The rows carry no names, so a failure reports the index, counted from 0.
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases[i].first, cases[i].second) << "case " << i;

    // Length is checked first, in UTF-8 bytes: 65 bytes is "no choice" even though it is no mode.
    QJsonObject longChoice{{QStringLiteral("choice"), QString(65, u'a')}};
    EXPECT_EQ(refusal(DevelopmentCommands::displayChoice(longChoice)), noChoice);
    QJsonObject longTarget{{QStringLiteral("target"), QString(65, u'a')}};
    // For a target, bad length and bad format share one error, so this shows only that a long text
    // is refused, not which check did it.
    EXPECT_EQ(refusal(DevelopmentCommands::compactTarget(longTarget)), target);

    // The target is returned exactly as sent, for the store to compare.
    const auto sent = DevelopmentCommands::compactTarget(
        jsonBody(R"({"target":"0f2b3c4d-1111-4222-8333-444455556666"})"));
    // std::get throws if the target was refused, so the test fails in that case as well.
    EXPECT_EQ(std::get<QString>(sent), QStringLiteral("0f2b3c4d-1111-4222-8333-444455556666"));
}

TEST(DevelopmentCommandsTest, PreferenceValuesAreRefusedRatherThanRepaired)
{
    // Every row of the table is merged into this same untouched record, so no row depends on an
    // earlier one.
    const Preferences defaults;
    const QString range = QStringLiteral("A preference is outside its supported range or choices.");
    struct Case
    {
        QByteArray json;
        // Empty means that the merge is expected to succeed.
        std::optional<QString> error;
    };
    // Wrong types are refused without conversion: true or "250" is no width, and 1 is no boolean.
    // A value of the right type can still fail its range, as 119.5 does for notchWidth. A duration
    // of 0 is accepted while 0.25 is not, so the allowed values have a gap just above 0. An empty
    // values object is a valid request that changes nothing, but a missing, null or array one is
    // refused.
    const std::vector<Case> cases = {
        {R"({"action":"preferences"})", QStringLiteral("Preference values are required.")},
        {R"({"values":[]})", QStringLiteral("Preference values are required.")},
        {R"({"values":null})", QStringLiteral("Preference values are required.")},
        {R"({"values":{}})", std::nullopt},
        {R"({"values":{"notchWidth":250}})", std::nullopt},
        {R"({"values":{"notchWidth":1000}})", range},
        {R"({"values":{"notchWidth":119.5}})", range},
        {R"({"values":{"notchWidth":true}})", QStringLiteral("Invalid type for preference notchWidth.")},
        {R"({"values":{"notchWidth":"250"}})", QStringLiteral("Invalid type for preference notchWidth.")},
        {R"({"values":{"hideWhenIdle":1}})", QStringLiteral("Invalid type for preference hideWhenIdle.")},
        {R"({"values":{"hideWhenIdle":null}})", QStringLiteral("Invalid type for preference hideWhenIdle.")},
        {R"({"values":{"accent":5}})", QStringLiteral("Invalid text for preference accent.")},
        {R"({"values":{"accent":"teal"}})", range},
        {R"({"values":{"accent":"blue","hudSpeed":"fast"}})", std::nullopt},
        {R"({"values":{"compactActivity":"Media"}})", range},
        {R"({"values":{"selectedDisplayUUID":"display-1"}})", range},
        {R"({"values":{"selectedDisplayUUID":"37d8832a-2d66-02ca-b9f7-8f30a301b230"}})", std::nullopt},
        {R"({"values":{"volumeHUDDuration":0.25}})", range},
        {R"({"values":{"volumeHUDDuration":0}})", std::nullopt},
        {R"({"values":{"notARealField":true}})", QStringLiteral("Unknown preference field.")},
        {R"({"values":{"NotchWidth":250}})", QStringLiteral("Unknown preference field.")},
    };
    for (const Case &c : cases) {
        const auto merged = DevelopmentCommands::mergedPreferences(defaults, jsonBody(c.json.constData()));
        const auto error = refusal(merged);
        EXPECT_EQ(error.has_value(), c.error.has_value()) << c.json.constData();
        // The message is compared only when both sides have an error; a row where just one has it
        // was reported by the check above.
        if (error && c.error) {
            EXPECT_EQ(error->kind, ControlError::Kind::invalid) << c.json.constData();
            EXPECT_EQ(error->message, *c.error) << c.json.constData();
        }
    }

    // Texts are limited in UTF-8 bytes: 129 two-byte characters are too long for any field,
    // 128 are checked against the field's choices.
    QJsonObject tooLong{
        {QStringLiteral("values"), QJsonObject{{QStringLiteral("accent"), QStringLiteral("é").repeated(129)}}}};
    // Each é takes two bytes in UTF-8, so 129 of them make 258 bytes and are refused as text
    // before the choices are looked at.
    EXPECT_EQ(refusal(DevelopmentCommands::mergedPreferences(defaults, tooLong))->message,
              QStringLiteral("Invalid text for preference accent."));
    QJsonObject longest{
        {QStringLiteral("values"), QJsonObject{{QStringLiteral("accent"), QStringLiteral("é").repeated(128)}}}};
    // At 128 characters, or 256 bytes, the text passes the length check and fails only because it
    // is no known accent. The different message proves which check answered.
    EXPECT_EQ(refusal(DevelopmentCommands::mergedPreferences(defaults, longest))->message, range);

    // Accepted values replace exactly their fields and keep the rest of the current record.
    Preferences current;
    // The request below does not name this field, so it has to come through the merge unchanged.
    current.enableTimer = true;
    const auto merged = DevelopmentCommands::mergedPreferences(
        current, jsonBody(R"({"values":{"notchWidth":250,"accent":"orange","peekOnSongChange":true}})"));
    ASSERT_TRUE(std::holds_alternative<Preferences>(merged));
    Preferences expected = current;
    expected.notchWidth = 250;
    expected.accent = QStringLiteral("orange");
    expected.peekOnSongChange = true;
    // Comparing whole records also catches a merge that touches a field the request did not
    // mention.
    EXPECT_EQ(std::get<Preferences>(merged), expected);
}

// Update switches are stricter than preferences: an empty values object is refused here, while
// mergedPreferences accepts it. One switch alone is enough.
TEST(DevelopmentCommandsTest, UpdateSwitchesTakeOnlyTheTwoBooleans)
{
    const QString keys = QStringLiteral("Use automaticChecks or automaticDownloads boolean values.");
    const QString booleans = QStringLiteral("Update preferences must be booleans.");
    const std::vector<std::pair<QByteArray, std::optional<QString>>> cases = {
        {R"({})", keys},
        {R"({"values":{}})", keys},
        {R"({"values":true})", keys},
        {R"({"values":{"automaticChecks":true,"automaticInstall":true}})", keys},
        // Keys are checked before values, whatever the order of the members.
        {R"({"values":{"automaticChecks":1,"other":true}})", keys},
        {R"({"values":{"automaticChecks":1}})", booleans},
        {R"({"values":{"automaticDownloads":"true"}})", booleans},
        {R"({"values":{"automaticChecks":false}})", std::nullopt},
    };
    for (const auto &[json, error] : cases) {
        const auto checked = DevelopmentCommands::updateSwitches(jsonBody(json.constData()));
        const auto refused = refusal(checked);
        // Only the message is compared. The explicit optional gives both branches of the
        // conditional a common type.
        EXPECT_EQ(refused ? std::optional<QString>(refused->message) : std::nullopt, error) << json.constData();
    }
    const auto both = DevelopmentCommands::updateSwitches(
        jsonBody(R"({"values":{"automaticChecks":false,"automaticDownloads":true}})"));
    // The members are given in the order checks, downloads. Sending two different values would
    // reveal a swap. The outer parentheses keep the comma inside the braces from splitting the
    // macro's arguments.
    EXPECT_EQ(std::get<DevelopmentCommands::UpdateSwitches>(both), (DevelopmentCommands::UpdateSwitches{false, true}));
}
