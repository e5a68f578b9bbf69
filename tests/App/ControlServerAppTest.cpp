/*
 * Starts the program in a temporary directory for each test, sends it HTTP requests and checks the
 * statuses, error sentences, JSON state and PNG images that come back. The fixture writes an
 * optional scenario before the launch, which a derived fixture uses to describe two displays.
 * Commands change the program, and a new read of the state shows the effect; where a setting is
 * stored, preferences.json is read as well. Statuses keep refusals apart: 400 for input that is
 * wrong in itself, 409 for a valid request that does not fit the present state. Windows and images
 * that may take time to appear are polled for.
 */
#include "TestSupport/App/ControlSession.h"
#include "TestSupport/ControlStateMembers.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include <gtest/gtest.h>

// The built program driven over its control server, as a test tool drives it.

namespace {

class ControlServerAppTest : public ::testing::Test
{
protected:
    // A failed assertion here keeps the test body from running, so the tests can rely on a started
    // session. `scenario()` is called here and not in a constructor, where a derived class's
    // override would not be reached.
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_session = std::make_unique<ControlSession>(m_root.path());
        // The file and the variable have to be in place before `start()`, since a process gets its
        // environment at launch. Without a scenario the variable is not touched.
        if (!scenario().isEmpty()) {
            const QString path = m_root.path() + QStringLiteral("/scenario.json");
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(scenario());
            // Closing writes out what is still buffered, so the program finds the complete file.
            file.close();
            m_session->process().environment().insert(QStringLiteral("TESSARYN_SIMULATION"), path);
        }
        ASSERT_TRUE(m_session->start()) << m_session->process().standardError().toStdString();
    }

    // The simulated host's starting state for this test; none by default.
    virtual QByteArray scenario() const { return {}; }

    // Valid once SetUp has made the session; before that the pointer is null.
    ControlSession &session() { return *m_session; }

    // Declared before the session so that it is destroyed after it: the directory is removed once
    // the session that uses it is gone.
    QTemporaryDir m_root;
    std::unique_ptr<ControlSession> m_session;
};

} // namespace

TEST_F(ControlServerAppTest, StateHasEveryMemberWithItsType)
{
    const LoopbackClient::Reply reply = session().request("GET", "/state");
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.headers.value("content-type"), QByteArray("application/json"));
    const QJsonObject state = ControlSession::json(reply);
    // Compared with an empty list instead of testing for emptiness, so a failure prints the
    // problems found.
    EXPECT_EQ(ControlStateMembers::problems(state), QStringList());
    EXPECT_EQ(state.value(QStringLiteral("controlProtocol")).toInt(), 1);
    // Shows that the answer comes from the process this test launched and not from another copy on
    // the machine.
    EXPECT_EQ(state.value(QStringLiteral("pid")).toInteger(), session().process().pid());
    EXPECT_EQ(state.value(QStringLiteral("dataDirectory")).toString(), session().dataDirectory());
    // A development launch: the updater is attached but off.
    const QJsonObject updates = state.value(QStringLiteral("updates")).toObject();
    EXPECT_FALSE(updates.value(QStringLiteral("available")).toBool());
    EXPECT_FALSE(updates.value(QStringLiteral("status")).toString().isEmpty());
    // Sorted keys without indentation.
    EXPECT_TRUE(reply.body.startsWith("{\"app\":\"Tessaryn\",\"artworkAvailable\":"));
    // JSON writes a line break inside a string as an escape, so a raw one could only come from
    // indented output.
    EXPECT_FALSE(reply.body.contains('\n'));
}

TEST_F(ControlServerAppTest, RoutesRefuseUnknownPathsWrongMethodsAndQueries)
{
    // One request and the exact refusal it must get.
    struct Case
    {
        QByteArray method;
        QByteArray target;
        int status;
        QString error;
    };
    // A path that does not exist gives 404, while a known path with the wrong method gives 405. A
    // bare "?" already counts as a query, though nothing follows it. Surface names keep their
    // letter case, so "Settings" is unknown while "settings" is drawn in a later test, and a
    // surface given twice is refused instead of one being picked.
    const std::vector<Case> cases = {
        {"GET", "/status", 404, QStringLiteral("Unknown development endpoint.")},
        {"POST", "/state", 405, QStringLiteral("Method not allowed.")},
        {"GET", "/command", 405, QStringLiteral("Method not allowed.")},
        {"GET", "/state?", 400, QStringLiteral("This endpoint does not accept a query.")},
        {"GET", "/render?surface=notch&surface=lock", 400, QStringLiteral("Use one render surface.")},
        {"GET", "/render?surface=Settings", 400, QStringLiteral("Unknown render surface.")},
    };
    for (const Case &c : cases) {
        // The POST cases have no body and say so with a zero length; the GET cases send no extra
        // header.
        const auto reply = session().request(c.method, c.target, c.method == "POST" ? "Content-Length: 0\r\n" : "");
        EXPECT_EQ(reply.status, c.status) << c.target.constData();
        EXPECT_EQ(reply.errorMessage(), c.error) << c.target.constData();
    }
    // A 405 answer also names the method the path does accept.
    EXPECT_EQ(session().request("POST", "/state", "Content-Length: 0\r\n").headers.value("allow"), QByteArray("GET"));

    const auto page = session().request("GET", "/", {}, {}, false);
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("<title>Tessaryn · Development Controls</title>"));

    // Action names keep their letter case: "expand" is the command that other tests use.
    const auto unknown = session().command(QStringLiteral("Expand"));
    EXPECT_EQ(unknown.status, 400);
    EXPECT_EQ(unknown.errorMessage(), QStringLiteral("Unknown command action."));
}

TEST_F(ControlServerAppTest, TheAudioRefreshAnswersWithTheStateAndItsEvidence)
{
    const auto audio = session().command(QStringLiteral("system.refreshAudio"));
    ASSERT_EQ(audio.status, 200) << audio.describe();
    const QJsonObject reply = ControlSession::json(audio);
    EXPECT_EQ(reply.value(QStringLiteral("commandStatus")).toString(), QStringLiteral("observed"));
    EXPECT_EQ(reply.value(QStringLiteral("controlProtocol")).toInt(), 1);
    // Without a caller parameter the refresh is put down to the development API, and it must leave
    // exactly one sample.
    const QJsonArray evidence = reply.value(QStringLiteral("audioRefreshAcceptance")).toArray();
    ASSERT_EQ(evidence.size(), 1);
    const QJsonObject sample = evidence.first().toObject();
    EXPECT_EQ(sample.value(QStringLiteral("caller")).toString(), QStringLiteral("developmentAPI"));
    // The fallback of -1 makes a missing member fail; a plain `toInt()` would turn it into the
    // expected 0.
    EXPECT_EQ(sample.value(QStringLiteral("hardwareWriteDelta")).toInt(-1), 0);

    // Rendering the page that mounts the output picker: the picker's own refresh is the evidence.
    const auto picker = session().command(QStringLiteral("system.refreshAudio"),
                                          {{QStringLiteral("caller"), QStringLiteral("nativePicker")}});
    ASSERT_EQ(picker.status, 200) << picker.describe();
    // The reply may hold samples of other callers too, so the list is searched for one from the
    // picker and its length is left open.
    bool byPicker = false;
    for (const QJsonValue &value :
         ControlSession::json(picker).value(QStringLiteral("audioRefreshAcceptance")).toArray())
        byPicker = byPicker
            || value.toObject().value(QStringLiteral("caller")).toString() == QStringLiteral("nativePicker");
    EXPECT_TRUE(byPicker) << picker.body.constData();
    // The caller's name is matched by letter case, so this one is refused and does not fall back
    // to the default caller.
    const auto wrongCase = session().command(QStringLiteral("system.refreshAudio"),
                                             {{QStringLiteral("caller"), QStringLiteral("NativePicker")}});
    EXPECT_EQ(wrongCase.status, 400);
}

TEST_F(ControlServerAppTest, EverySurfaceRendersAsAPngOfItsSize)
{
    // The off-screen surfaces, at the pixel density of a window that is never shown (1 here).
    const std::vector<std::pair<QByteArray, QSize>> fixed{
        {"onboarding", QSize(700, 550)},
        {"settings", QSize(760, 550)},
        {"settings-appearance", QSize(760, 550)},
        {"settings-media", QSize(760, 550)},
        {"settings-activities", QSize(760, 900)},
        {"settings-updates", QSize(760, 760)},
        {"settings-weather", QSize(760, 550)},
        {"lock", QSize(460, 250)},
        {"weather", QSize(560, 760)},
    };
    for (const auto &[surface, size] : fixed) {
        const auto reply = session().request("GET", "/render?surface=" + surface);
        // Stops at the first surface that is refused, with the answer in the message, as there
        // would be no image to measure.
        ASSERT_EQ(reply.status, 200) << surface.constData() << ": " << reply.describe();
        EXPECT_EQ(reply.headers.value("content-type"), QByteArray("image/png"));
        // Data that is not a readable PNG gives a null image of size 0 by 0, so the size check
        // also covers the decoding.
        EXPECT_EQ(QImage::fromData(reply.body, "PNG").size(), size) << surface.constData();
    }

    // The idle panel shows nothing live; the notch itself is drawn at the panel's current size.
    for (const QByteArray &surface : {QByteArray("live-notch"), QByteArray("live-notch-compositor")}) {
        // The surface name is known, so this is a 409 and not the 400 of an unknown surface: there
        // is just nothing to draw while the panel is idle.
        const auto idle = session().request("GET", "/render?surface=" + surface);
        EXPECT_EQ(idle.status, 409) << surface.constData();
        EXPECT_EQ(idle.errorMessage(), QStringLiteral("No visible native notch content is available."));
    }
    // Asked for without a surface name. Its height is the measure that the expanded notch has to
    // exceed.
    const QImage collapsed = QImage::fromData(session().request("GET", "/render").body, "PNG");
    // A null image has height 0, and any picture would count as taller, so the comparison below
    // needs a real one.
    ASSERT_FALSE(collapsed.isNull());

    // Expanded, the notch grows and the live panel can be drawn and captured.
    ASSERT_EQ(session().command(QStringLiteral("expand")).status, 200);
    QImage expanded;
    // The growth may take several frames, so images are fetched until one is taller. One that
    // fails to decode has height 0 and just leads to another try.
    EXPECT_TRUE(AppProcess::waitUntil([&] {
        expanded = QImage::fromData(session().request("GET", "/render?surface=notch").body, "PNG");
        return expanded.height() > collapsed.height();
    }));
    // Kept outside the polling function so that the last answer is at hand afterwards, for the
    // failure message and for decoding.
    LoopbackClient::Reply live;
    EXPECT_TRUE(AppProcess::waitUntil([&] {
        live = session().request("GET", "/render?surface=live-notch");
        return live.status == 200;
    })) << live.body.constData();
    EXPECT_FALSE(QImage::fromData(live.body, "PNG").isNull());
    LoopbackClient::Reply captured;
    // Polled separately: this is another surface with its own refusal while nothing is visible, so
    // success of the one above does not settle it.
    EXPECT_TRUE(AppProcess::waitUntil([&] {
        captured = session().request("GET", "/render?surface=live-notch-compositor");
        return captured.status == 200;
    })) << captured.body.constData();
    EXPECT_FALSE(QImage::fromData(captured.body, "PNG").isNull());
}

TEST_F(ControlServerAppTest, ExpandAndCollapseShowInTheReplyAndTheNextState)
{
    // The extra parameter shows that members a command does not know do not make it fail.
    const auto expanded = session().command(QStringLiteral("expand"), {{QStringLiteral("ignored"), 1}});
    ASSERT_EQ(expanded.status, 200);
    const QJsonObject reply = ControlSession::json(expanded);
    // "submitted" where the audio refresh above answers "observed".
    EXPECT_EQ(reply.value(QStringLiteral("commandStatus")).toString(), QStringLiteral("submitted"));
    EXPECT_TRUE(reply.value(QStringLiteral("expanded")).toBool());
    // The reply to a command is a full state: it passes the same member check as GET /state, with
    // `commandStatus` added.
    EXPECT_EQ(ControlStateMembers::problems(reply), QStringList());
    // Read once without polling, so the flag has to be set by the time the command is answered.
    // The same goes for the collapse and both toggles below.
    EXPECT_TRUE(session().state().value(QStringLiteral("expanded")).toBool());

    ASSERT_EQ(session().command(QStringLiteral("collapse")).status, 200);
    EXPECT_FALSE(session().state().value(QStringLiteral("expanded")).toBool());

    // The panel is collapsed at this point, so the first toggle expands it and the second
    // collapses it again.
    ASSERT_EQ(session().command(QStringLiteral("toggle")).status, 200);
    EXPECT_TRUE(session().state().value(QStringLiteral("expanded")).toBool());
    ASSERT_EQ(session().command(QStringLiteral("toggle")).status, 200);
    EXPECT_FALSE(session().state().value(QStringLiteral("expanded")).toBool());
}

TEST_F(ControlServerAppTest, TheIdlePanelReportsItsContentHiddenUntilItExpands)
{
    // The notch panel's entry: the one listed window that reports its content.
    QJsonObject panel;
    // Polls until the panel's entry reports the wanted value and leaves that entry in `panel`,
    // where the height check and the failure messages read it.
    const auto panelIs = [&](bool contentHidden) {
        return AppProcess::waitUntil([&] {
            // Cleared on each try, so an entry from an earlier poll cannot count once the window
            // is no longer listed.
            panel = {};
            for (const QJsonValue &window : session().state().value(QStringLiteral("nativeWindows")).toArray()) {
                if (window.toObject().contains(QStringLiteral("contentHidden")))
                    panel = window.toObject();
            }
            // The fallback is the opposite of the wanted value, so a missing entry does not match.
            // Waiting for true without a panel, `toBool(false)` gives false, and the polling goes
            // on.
            return panel.value(QStringLiteral("contentHidden")).toBool(!contentHidden) == contentHidden;
        });
    };

    // Collapsed and idle: the 3-point sliver shows nothing.
    EXPECT_TRUE(panelIs(true)) << QJsonDocument(panel).toJson().constData();
    // Reads the entry that the successful wait has just stored.
    EXPECT_EQ(panel.value(QStringLiteral("height")).toDouble(), 3);

    ASSERT_EQ(session().command(QStringLiteral("expand")).status, 200);
    EXPECT_TRUE(panelIs(false)) << QJsonDocument(panel).toJson().constData();

    ASSERT_EQ(session().command(QStringLiteral("collapse")).status, 200);
    EXPECT_TRUE(panelIs(true)) << QJsonDocument(panel).toJson().constData();
}

TEST_F(ControlServerAppTest, OpeningSettingsShowsTheSettingsWindow)
{
    EXPECT_FALSE(session().state().value(QStringLiteral("settingsVisible")).toBool());
    ASSERT_EQ(session().command(QStringLiteral("settings")).status, 200);
    // One snapshot serves both checks, so the flag and the window list describe the same moment.
    const QJsonObject state = session().state();
    EXPECT_TRUE(state.value(QStringLiteral("settingsVisible")).toBool());
    bool listed = false;
    for (const QJsonValue &window : state.value(QStringLiteral("nativeWindows")).toArray()) {
        const QJsonObject entry = window.toObject();
        // The title is just the program's name, so the width helps to pick out the settings
        // window; its page is drawn 760 wide in the rendering test.
        if (entry.value(QStringLiteral("title")).toString() == QStringLiteral("Tessaryn")
            && entry.value(QStringLiteral("width")).toDouble() >= 700)
            listed = true;
    }
    EXPECT_TRUE(listed) << QJsonDocument(state.value(QStringLiteral("nativeWindows")).toArray()).toJson().constData();
}

TEST_F(ControlServerAppTest, OverlayPreviewsNeedAKnownKindAndACollapsedPanel)
{
    // Kinds keep their letter case too: "volume" is accepted in a later test.
    const auto unknownKind = session().command(QStringLiteral("hud.preview"),
                                               {{QStringLiteral("kind"), QStringLiteral("Volume")}});
    EXPECT_EQ(unknownKind.status, 400);
    EXPECT_EQ(unknownKind.errorMessage(), QStringLiteral("Choose a known overlay category."));

    ASSERT_EQ(session().command(QStringLiteral("expand")).status, 200);
    const auto expanded = session().command(QStringLiteral("hud.preview"),
                                            {{QStringLiteral("kind"), QStringLiteral("focus")}});
    EXPECT_EQ(expanded.status, 409);
    EXPECT_EQ(expanded.errorMessage(), QStringLiteral("Collapse the panel before previewing an overlay."));
    // `isNull()` holds for an explicit null and not for a missing member, so this also checks that
    // the state still lists the overlay.
    EXPECT_TRUE(session().state().value(QStringLiteral("hud")).isNull());

    ASSERT_EQ(session().command(QStringLiteral("collapse")).status, 200);
    // The request refused above, now sent with the panel collapsed, which shows that the expanded
    // panel was what stood in the way.
    const auto shown = session().command(QStringLiteral("hud.preview"),
                                         {{QStringLiteral("kind"), QStringLiteral("focus")}});
    ASSERT_EQ(shown.status, 200) << shown.errorMessage().toStdString();
    const QJsonObject hud = session().state().value(QStringLiteral("hud")).toObject();
    EXPECT_EQ(hud.value(QStringLiteral("title")).toString(), QStringLiteral("Do Not Disturb preview"));
    EXPECT_EQ(hud.value(QStringLiteral("origin")).toString(), QStringLiteral("preview"));
    // Only the type is checked, because the remaining time changes between the command and this
    // read.
    EXPECT_TRUE(session().state().value(QStringLiteral("hudRemaining")).isDouble());
}

TEST_F(ControlServerAppTest, UpdateCommandsAreRefusedInALaunchWithoutUpdates)
{
    const auto check = session().command(QStringLiteral("updates.check"));
    EXPECT_EQ(check.status, 409);
    // The check shares its sentence with an updater that is busy, while the switches below get one
    // that names the launch as the cause.
    EXPECT_EQ(check.errorMessage(),
              QStringLiteral("The updater is unavailable or already checking. Read fresh state."));
    const auto switches = session().command(
        QStringLiteral("updates.preferences"),
        {{QStringLiteral("values"), QJsonObject{{QStringLiteral("automaticChecks"), true}}}});
    EXPECT_EQ(switches.status, 409);
    EXPECT_EQ(switches.errorMessage(), QStringLiteral("The updater is off in this launch."));
}

namespace {

// Gives an empty object when the file cannot be opened or holds no JSON object. A number read from
// that is 0, so the comparisons with a saved width fail instead of passing by chance.
QJsonObject preferencesFile(const QString &dataDirectory)
{
    QFile file(dataDirectory + QStringLiteral("/preferences.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The preferences command expects its fields under "values". An empty set still sends that member
// and is accepted, while leaving it out is refused; the test below checks both.
QJsonObject values(const QJsonObject &members) { return QJsonObject{{QStringLiteral("values"), members}}; }

} // namespace

TEST_F(ControlServerAppTest, PreferencesAreSavedWholeOrRefusedWithoutChange)
{
    const auto saved = session().command(
        QStringLiteral("preferences"),
        values({{QStringLiteral("notchWidth"), 250}, {QStringLiteral("accent"), QStringLiteral("blue")}}));
    ASSERT_EQ(saved.status, 200) << saved.errorMessage().toStdString();
    // The reply already shows the new values, and so do the next state and the file.
    EXPECT_EQ(ControlSession::json(saved)
                  .value(QStringLiteral("preferences"))
                  .toObject()
                  .value(QStringLiteral("notchWidth"))
                  .toDouble(),
              250);
    // Kept as the reference that the state is compared with after the refused commands.
    const QJsonObject preferences = session().state().value(QStringLiteral("preferences")).toObject();
    EXPECT_EQ(preferences.value(QStringLiteral("notchWidth")).toDouble(), 250);
    EXPECT_EQ(preferences.value(QStringLiteral("accent")).toString(), QStringLiteral("blue"));
    QJsonObject file = preferencesFile(session().dataDirectory());
    EXPECT_EQ(file.value(QStringLiteral("notchWidth")).toDouble(), 250);
    EXPECT_EQ(file.value(QStringLiteral("accent")).toString(), QStringLiteral("blue"));
    // Two fields were sent, yet the file has as many as the state shows, so it can be read without
    // filling in defaults.
    EXPECT_EQ(file.size(), preferences.size()) << "every field is written";

    const QString range = QStringLiteral("A preference is outside its supported range or choices.");
    // Values are not converted between types: true is no width and 1 is no switch. The last case
    // pairs a valid width of 200 with an unknown field; the width must not be applied either,
    // which the comparisons after the loop confirm.
    const std::vector<std::pair<QJsonObject, QString>> refusals = {
        {{{QStringLiteral("notchWidth"), 1000}}, range},
        {{{QStringLiteral("compactActivity"), QStringLiteral("sometimes")}}, range},
        {{{QStringLiteral("notchWidth"), true}}, QStringLiteral("Invalid type for preference notchWidth.")},
        {{{QStringLiteral("hideWhenIdle"), 1}}, QStringLiteral("Invalid type for preference hideWhenIdle.")},
        {{{QStringLiteral("accent"), 5}}, QStringLiteral("Invalid text for preference accent.")},
        {{{QStringLiteral("notchWidth"), 200}, {QStringLiteral("noSuchPreference"), true}},
         QStringLiteral("Unknown preference field.")},
    };
    for (const auto &[members, error] : refusals) {
        const auto reply = session().command(QStringLiteral("preferences"), values(members));
        EXPECT_EQ(reply.status, 400) << error.toStdString();
        EXPECT_EQ(reply.errorMessage(), error);
    }
    const auto missing = session().command(QStringLiteral("preferences"));
    EXPECT_EQ(missing.status, 400);
    EXPECT_EQ(missing.errorMessage(), QStringLiteral("Preference values are required."));
    // Nothing of the refused commands reached the store or the file.
    EXPECT_EQ(session().state().value(QStringLiteral("preferences")).toObject(), preferences);
    // `file` still holds what was read before the refusals, so a rewrite with other values would
    // show here.
    EXPECT_EQ(preferencesFile(session().dataDirectory()), file);

    // An empty set of values is no error: it asks for no change.
    EXPECT_EQ(session().command(QStringLiteral("preferences"), values({})).status, 200);

    // Completing the first run survives a reset; everything else returns to its default.
    ASSERT_EQ(session().command(QStringLiteral("onboarding.complete")).status, 200);
    EXPECT_TRUE(preferencesFile(session().dataDirectory()).value(QStringLiteral("completedOnboarding")).toBool());
    ASSERT_EQ(session().command(QStringLiteral("preferences.reset")).status, 200);
    // The width goes from 250 back to 190 and the accent from blue to mint, so both saved values
    // were really dropped.
    const QJsonObject reset = session().state().value(QStringLiteral("preferences")).toObject();
    EXPECT_EQ(reset.value(QStringLiteral("notchWidth")).toDouble(), 190);
    EXPECT_EQ(reset.value(QStringLiteral("accent")).toString(), QStringLiteral("mint"));
    EXPECT_TRUE(reset.value(QStringLiteral("completedOnboarding")).toBool());
    // Read again, so the check covers what the reset wrote and not the copy from before.
    file = preferencesFile(session().dataDirectory());
    EXPECT_EQ(file.value(QStringLiteral("notchWidth")).toDouble(), 190);
    EXPECT_TRUE(file.value(QStringLiteral("completedOnboarding")).toBool());
}

TEST_F(ControlServerAppTest, AFailedSaveAnswersWithTheStoresReason)
{
    // The file's place is taken by a directory, so the write cannot replace it.
    ASSERT_EQ(session().command(QStringLiteral("preferences"), values({{QStringLiteral("notchWidth"), 250}})).status,
              200);
    const QString path = session().dataDirectory() + QStringLiteral("/preferences.json");
    // The save above made sure that the file exists. It has to go first, as a directory cannot be
    // created under a name that is taken.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkdir(path));

    // Another value than the 250 saved before, so the state can show that the new one was applied
    // although the write failed.
    const auto failed = session().command(QStringLiteral("preferences"), values({{QStringLiteral("notchWidth"), 260}}));
    EXPECT_EQ(failed.status, 500);
    // The fixed opening is compared and the reason after the colon is left open.
    EXPECT_TRUE(
        failed.errorMessage().startsWith(QStringLiteral("Settings apply for this session, but could not be saved: ")))
        << failed.errorMessage().toStdString();
    // The new value stays in force for the session, and the store says why it was not saved.
    const QJsonObject state = session().state();
    EXPECT_EQ(state.value(QStringLiteral("preferences")).toObject().value(QStringLiteral("notchWidth")).toDouble(),
              260);
    // The first listed error is the same sentence, word for word, that the command answered with.
    EXPECT_EQ(state.value(QStringLiteral("errors")).toArray().at(0).toString(), failed.errorMessage());

    const auto reset = session().command(QStringLiteral("preferences.reset"));
    // A reset has to be written as well, so it fails in the same way.
    EXPECT_EQ(reset.status, 500);
    EXPECT_TRUE(
        reset.errorMessage().startsWith(QStringLiteral("Settings apply for this session, but could not be saved: ")));

    const auto setup = session().command(QStringLiteral("onboarding.complete"));
    // The exception to settings that apply unsaved: the width of 260 stayed in force without a
    // file, but this flag must remain false, so an unsaved setup is not taken as done.
    EXPECT_EQ(setup.status, 500);
    EXPECT_FALSE(session()
                     .state()
                     .value(QStringLiteral("preferences"))
                     .toObject()
                     .value(QStringLiteral("completedOnboarding"))
                     .toBool())
        << "the first run is not complete until it was saved";
}

TEST_F(ControlServerAppTest, TabsOpenOnlyWhileTheirSectionIsOn)
{
    // Tab names keep their letter case: "Files" is no tab, while "files" below is a tab that is
    // switched off and so gets 409.
    const auto unknown = session().command(QStringLiteral("selectTab"),
                                           {{QStringLiteral("tab"), QStringLiteral("Files")}});
    EXPECT_EQ(unknown.status, 400);
    EXPECT_EQ(unknown.errorMessage(), QStringLiteral("Unknown tab."));
    const auto disabled = session().command(QStringLiteral("selectTab"),
                                            {{QStringLiteral("tab"), QStringLiteral("files")}});
    EXPECT_EQ(disabled.status, 409);
    EXPECT_EQ(disabled.errorMessage(), QStringLiteral("This section is disabled. Enable it in Settings first."));
    QJsonObject state = session().state();
    // A refused selection must not open the panel on its way.
    EXPECT_FALSE(state.value(QStringLiteral("expanded")).toBool());
    EXPECT_FALSE(state.value(QStringLiteral("enabledTabs")).toArray().contains(QStringLiteral("files")));

    ASSERT_EQ(
        session().command(QStringLiteral("preferences"), values({{QStringLiteral("enableFileTray"), true}})).status,
        200);
    EXPECT_TRUE(session().state().value(QStringLiteral("enabledTabs")).toArray().contains(QStringLiteral("files")));
    // The same request as the refused one, after the switch was turned on. It expands the panel
    // too, without a separate command.
    const auto opened = session().command(QStringLiteral("selectTab"),
                                          {{QStringLiteral("tab"), QStringLiteral("files")}});
    ASSERT_EQ(opened.status, 200);
    state = session().state();
    EXPECT_EQ(state.value(QStringLiteral("tab")).toString(), QStringLiteral("files"));
    EXPECT_EQ(state.value(QStringLiteral("visibleTab")).toString(), QStringLiteral("files"));
    EXPECT_TRUE(state.value(QStringLiteral("expanded")).toBool());

    // Opening the compact activity from the clock expands on the layout's tab.
    ASSERT_EQ(session().command(QStringLiteral("collapse")).status, 200);
    // The panel was closed on "files", yet this opens "media": the tab chosen last is not reused
    // here.
    ASSERT_EQ(session().command(QStringLiteral("compact.open")).status, 200);
    state = session().state();
    EXPECT_TRUE(state.value(QStringLiteral("expanded")).toBool());
    EXPECT_EQ(state.value(QStringLiteral("tab")).toString(), QStringLiteral("media"));
}

TEST_F(ControlServerAppTest, CompactTargetsMustBeCurrentTokens)
{
    // The two refusals: the first is for a target that has no token's form, the second for a
    // well-formed one that fits no present activity.
    const QString malformed = QStringLiteral("Echo the current compact activity target from state.");
    const QString stale = QStringLiteral("This activity is no longer available for that action. Read fresh state.");
    // Both actions check their target by the same rules, so they share one table.
    for (const QString &action : {QStringLiteral("compact.dismiss"), QStringLiteral("compact.restore")}) {
        // The first target is sent as an explicit null. The others fail by their form, a length of
        // 65 characters or being a number; just the last has the form of a token and gets as far
        // as the lookup.
        const std::vector<std::pair<QJsonValue, int>> cases = {
            {QJsonValue(), 400},
            {QJsonValue(QStringLiteral("not a token")), 400},
            {QJsonValue(QString(65, u'A')), 400},
            {QJsonValue(7), 400},
            // Well formed, but no activity can be dismissed or restored now.
            {QJsonValue(QStringLiteral("0F2B3C4D-1111-4222-8333-444455556666")), 409},
        };
        for (const auto &[target, status] : cases) {
            QJsonObject parameters;
            if (!target.isUndefined())
                parameters.insert(QStringLiteral("target"), target);
            const auto reply = session().command(action, parameters);
            EXPECT_EQ(reply.status, status) << action.toStdString();
            EXPECT_EQ(reply.errorMessage(), status == 400 ? malformed : stale);
        }
    }
    const QJsonObject state = session().state();
    // Explains the 409 answers: the state offers no target that could be dismissed, and the
    // attempts have left nothing in the dismissed list.
    EXPECT_TRUE(state.value(QStringLiteral("compactDismissTarget")).isNull());
    EXPECT_EQ(state.value(QStringLiteral("dismissedCompactActivities")).toArray(), QJsonArray());
}

TEST_F(ControlServerAppTest, OverlayPreviewsFollowTheirSwitches)
{
    ASSERT_EQ(session().command(QStringLiteral("preferences"), values({{QStringLiteral("enableFocus"), false}})).status,
              200);
    // The panel is collapsed here, so the switch alone is the reason for the refusal, and the
    // sentence differs from the one for an expanded panel.
    const auto disabled = session().command(QStringLiteral("hud.preview"),
                                            {{QStringLiteral("kind"), QStringLiteral("focus")}});
    EXPECT_EQ(disabled.status, 409);
    EXPECT_EQ(disabled.errorMessage(), QStringLiteral("Enable this overlay before previewing it."));
    EXPECT_TRUE(session().state().value(QStringLiteral("hud")).isNull());
    // The switch belongs to one kind: with focus turned off, a volume preview still appears.
    const auto volume = session().command(QStringLiteral("hud.preview"),
                                          {{QStringLiteral("kind"), QStringLiteral("volume")}});
    EXPECT_EQ(volume.status, 200);
    // Read from the command's own reply, which already carries the new overlay.
    EXPECT_EQ(
        ControlSession::json(volume).value(QStringLiteral("hud")).toObject().value(QStringLiteral("kind")).toString(),
        QStringLiteral("volume"));
}

namespace {

const QString BuiltIn = QStringLiteral("37D8832A-2D66-02CA-B9F7-8F30A301B230");
// Has to equal the second display's uuid in the scenario below. Upper case is the form the program
// stores, so the lower-case copy sent by the test is another spelling of the same display.
const QString Studio = QStringLiteral("5A1C0E44-9B7D-4C61-8E0A-3F2D6B9C7E15");

// A notched built-in panel and a studio display beside it.
class ControlServerDisplayTest : public ControlServerAppTest
{
protected:
    // The second display starts at x 1512, where the first one's width ends, so they touch without
    // overlapping. The main display is not the built-in one, which makes those two choices lead to
    // different places.
    QByteArray scenario() const override
    {
        return R"({"displays": [
            {"id": 1, "name": "Built-in Retina Display", "uuid": "37D8832A-2D66-02CA-B9F7-8F30A301B230",
             "isBuiltIn": true, "frame": {"x": 0, "y": 0, "width": 1512, "height": 982}, "scale": 2,
             "notch": {"width": 192, "height": 38}},
            {"id": 2, "name": "Studio Display", "uuid": "5A1C0E44-9B7D-4C61-8E0A-3F2D6B9C7E15", "isMain": true,
             "frame": {"x": 1512, "y": 0, "width": 2560, "height": 1440}}
        ]})";
    }

    // Asks the program on each call, so it shows the preferences after the latest command.
    QJsonObject preferences() { return session().state().value(QStringLiteral("preferences")).toObject(); }
};

} // namespace

TEST_F(ControlServerDisplayTest, DisplayChoicesAreModesOrDisplaysThatCanBeChosenNow)
{
    // A mode and not a display: choosing the main display turns off the preference for the
    // built-in one.
    const auto main = session().command(QStringLiteral("display.select"),
                                        {{QStringLiteral("choice"), QStringLiteral("main")}});
    ASSERT_EQ(main.status, 200) << main.errorMessage().toStdString();
    EXPECT_FALSE(preferences().value(QStringLiteral("preferBuiltInDisplay")).toBool());
    EXPECT_FALSE(preferencesFile(session().dataDirectory()).value(QStringLiteral("preferBuiltInDisplay")).toBool());

    // Any letter case names the display; the stored form is the canonical one. The choice is
    // checked against the displays as they are now, which the state then shows.
    const auto studio = session().command(QStringLiteral("display.select"),
                                          {{QStringLiteral("choice"), Studio.toLower()}});
    ASSERT_EQ(studio.status, 200) << studio.errorMessage().toStdString();
    const QJsonObject chosen = ControlSession::json(studio);
    EXPECT_EQ(
        chosen.value(QStringLiteral("preferences")).toObject().value(QStringLiteral("selectedDisplayUUID")).toString(),
        Studio);
    const QJsonArray available =
        chosen.value(QStringLiteral("displaySelection")).toObject().value(QStringLiteral("available")).toArray();
    // Checked before the second entry is read; the list keeps the scenario's order, with the
    // studio display last.
    ASSERT_EQ(available.size(), 2);
    EXPECT_EQ(available.at(1).toObject().value(QStringLiteral("uuid")).toString(), Studio);
    EXPECT_EQ(preferences().value(QStringLiteral("selectedDisplayUUID")).toString(), Studio);
    EXPECT_EQ(preferencesFile(session().dataDirectory()).value(QStringLiteral("selectedDisplayUUID")).toString(),
              Studio);

    const QString invalid = QStringLiteral("Choose a display mode or an available display.");
    const QString none = QStringLiteral("Provide a display choice.");
    // Three steps of checking: a choice that is no text or is too long counts as none given, a
    // text that is neither a mode nor an identifier is invalid, and a well-formed identifier of no
    // present display gets 409. Modes keep their letter case, so "Main" fails, unlike the
    // identifiers.
    const std::vector<std::tuple<QJsonValue, int, QString>> refusals = {
        {QJsonValue(), 400, none},
        {QJsonValue(true), 400, none},
        {QJsonValue(QString(65, u'a')), 400, none},
        {QJsonValue(QStringLiteral("Main")), 400, invalid},
        {QJsonValue(QStringLiteral("display-2")), 400, invalid},
        {QJsonValue(QStringLiteral("0F2B3C4D-1111-4222-8333-444455556666")), 409,
         QStringLiteral("The selected display is no longer available. Choose an available display or a display mode.")},
    };
    for (const auto &[choice, status, error] : refusals) {
        QJsonObject parameters;
        if (!choice.isUndefined())
            parameters.insert(QStringLiteral("choice"), choice);
        const auto reply = session().command(QStringLiteral("display.select"), parameters);
        EXPECT_EQ(reply.status, status) << error.toStdString();
        EXPECT_EQ(reply.errorMessage(), error);
    }
    // The refusals left the choice as it was.
    EXPECT_EQ(preferences().value(QStringLiteral("selectedDisplayUUID")).toString(), Studio);
    EXPECT_EQ(preferencesFile(session().dataDirectory()).value(QStringLiteral("selectedDisplayUUID")).toString(),
              Studio);

    ASSERT_EQ(
        session().command(QStringLiteral("display.select"), {{QStringLiteral("choice"), QStringLiteral("all")}}).status,
        200);
    // Checked in the state and in the file, as for the other choices: a mode is saved at once.
    EXPECT_TRUE(preferences().value(QStringLiteral("showOnAllDisplays")).toBool());
    EXPECT_TRUE(preferencesFile(session().dataDirectory()).value(QStringLiteral("showOnAllDisplays")).toBool());
}

TEST_F(ControlServerAppTest, ASecondLaunchBringsTheRunningCopysSettingsForward)
{
    // The window has to be closed at first, or its later appearance would prove nothing.
    ASSERT_FALSE(session().state().value(QStringLiteral("settingsVisible")).toBool());

    // The same user starts the program again on the same data: it hands over and ends at once.
    AppProcess second(m_root.path());
    // The shared data directory is what makes this a second launch of the same copy.
    second.setDataDirectory(session().dataDirectory());
    // A program that did not hand over would keep running like the first one, so the wait has a
    // limit.
    ASSERT_TRUE(second.run({QStringLiteral("--no-onboarding")}, 15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.standardError().toStdString();
    EXPECT_TRUE(second.standardError().isEmpty()) << second.standardError().toStdString();

    // The settings window is on screen: the one window of the program that tall.
    const auto settingsShown = [&] {
        // The flag and the window list come from the same state, so both have to hold at one
        // moment.
        const QJsonObject state = session().state();
        if (!state.value(QStringLiteral("settingsVisible")).toBool())
            return false;
        for (const QJsonValue window : state.value(QStringLiteral("nativeWindows")).toArray()) {
            // The settings page is 550 tall in the rendering test and the collapsed panel 3, so
            // 500 separates them.
            if (window.toObject().value(QStringLiteral("height")).toDouble() >= 500)
                return true;
        }
        return false;
    };
    // The second process can be gone before the first has its window up, so this is polled.
    EXPECT_TRUE(AppProcess::waitUntil(settingsShown, 10000));
    // Handing over ends the second process and must leave the first one running.
    EXPECT_TRUE(session().process().isRunning());
}
