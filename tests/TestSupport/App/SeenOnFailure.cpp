/*
 * Prints, at each failed assertion, what a list of named views returns at that moment. A view is a
 * closure kept in m_views and run only when text() builds the report, so it asks for the session
 * afresh and copes with a program that is gone or has exited. The object puts itself into
 * GoogleTest's listener list for as long as it lives.
 */
#include "TestSupport/App/SeenOnFailure.h"

#include "TestSupport/App/ControlSession.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonValue>

#include <iostream>

SeenOnFailure::SeenOnFailure() { ::testing::UnitTest::GetInstance()->listeners().Append(this); }

// Append gave the list ownership; Release takes it back without deleting, so the object is not
// destroyed twice.
SeenOnFailure::~SeenOnFailure() { ::testing::UnitTest::GetInstance()->listeners().Release(this); }

void SeenOnFailure::watchProgram(std::function<ControlSession *()> session, QStringList members, int lines)
{
    watch("the program's state", [session, members] {
        ControlSession *program = session();
        if (!program)
            return std::string("no program");
        if (!program->process().isRunning())
            return "not running, exit code " + std::to_string(program->process().exitCode());
        const QJsonObject state = program->state();
        if (state.isEmpty())
            return std::string("no answer to /state");
        QJsonObject named;
        // A member the state lacks yields an undefined value, which QJsonObject does not store, so
        // it is simply left out.
        for (const QString &member : members)
            named.insert(member, state.value(member));
        return QJsonDocument(members.isEmpty() ? state : named).toJson(QJsonDocument::Compact).toStdString();
    });
    watch("the end of its standard error", [session, lines] {
        ControlSession *program = session();
        if (!program)
            return std::string();
        QList<QByteArray> said = program->process().standardError().split('\n');
        // Output that ends in a newline splits into a last empty piece, which counts too: a limit
        // of 12 then shows 11 lines of text.
        if (said.size() > lines)
            said = said.mid(said.size() - lines);
        return "\n" + said.join('\n').toStdString();
    });
}

void SeenOnFailure::watch(std::string name, Describe describe)
{
    m_views.emplace_back(std::move(name), std::move(describe));
}

std::string SeenOnFailure::text()
{
    std::string text;
    for (const auto &[name, describe] : m_views)
        text += name + ": " + describe() + '\n';
    return text;
}

void SeenOnFailure::OnTestPartResult(const ::testing::TestPartResult &result)
{
    // A view that fails an assertion of its own while it is read says nothing more.
    if (!result.failed() || m_describing)
        return;
    m_describing = true;
    std::cout << "Seen at that failure:\n" << text() << std::flush;
    m_describing = false;
}
