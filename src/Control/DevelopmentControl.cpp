/*
 * Joins the state snapshot, the command table and the route table into what the server answers
 * with. The constructor gives the routes callbacks into this object and installs them, and the
 * destructor takes the router out again. render() admits one render at a time through
 * m_rendererBusy, and acceptAudioRefresh() with a picker goes through that same render(), so it is
 * refused while another one runs. While work is pending, both return a task whose cancellation
 * drops the answer; a flag shared by answer and cancellation lets only the first of them act.
 */
#include "Control/DevelopmentControl.h"

#include "Control/DevelopmentHTTP.h"
#include "Control/DevelopmentServer.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/ActivityTimer.h"
#include "Services/System/SystemController.h"
#include "Services/Updates/Updater.h"
#include "Store/Store.h"

#include <QtCore/QJsonArray>

#include <memory>

DevelopmentControl::DevelopmentControl(DevelopmentServer &server, Store &store, Updater *updater, BundleInfo bundle,
                                       QString dataDirectory, QObject *parent)
    : QObject(parent),
      m_server(server),
      m_store(store),
      m_updater(updater),
      m_bundle(std::move(bundle)),
      m_dataDirectory(std::move(dataDirectory)),
      m_members(DevelopmentSnapshot::standard()),
      m_commands(store, updater),
      m_routes([this] { return snapshot(); },
               [this](const QString &action, const QJsonObject &body) { return m_commands.dispatch(action, body); })
{
    // Goes through render() and not m_render, which is still unset here and would bypass the busy
    // check.
    m_routes.setRender(
        [this](const QString &surface, DevelopmentTasks::RenderDone done) { return render(surface, std::move(done)); });
    m_routes.setAnsweredDispatch(
        [this](const QString &action, const QJsonObject &body, DevelopmentRoutes::Answer answer) {
            m_commands.dispatch(action, body, answer);
        });
    m_routes.setAudioAcceptance([this](bool mountPicker, DevelopmentTasks::AcceptanceDone done) {
        return acceptAudioRefresh(mountPicker, std::move(done));
    });
    m_routes.install(server);
    // Every publication of the timer from now on; the value at this moment is no publication.
    connect(&store.activities().timer(), &ActivityTimer::timerChanged, this, [this] { ++m_timerPublications; });
}

// The server outlives this object and the installed routes hold callbacks that capture it, so they
// must go first.
DevelopmentControl::~DevelopmentControl() { m_server.setRouter(nullptr); }

std::optional<QJsonObject> DevelopmentControl::snapshot() const
{
    DevelopmentSnapshot::Sources sources;
    sources.store = &m_store;
    // Held in a QPointer, so an updater destroyed in the meantime is passed on as null.
    sources.updater = m_updater;
    sources.bundle = m_bundle;
    sources.dataDirectory = m_dataDirectory;
    sources.startedAt = m_server.startedAt();
    sources.bundlePath = m_server.bundlePath();
    sources.sourceTree = m_server.sourceTree();
    sources.timerPublications = m_timerPublications;
    sources.windows = m_windows;
    sources.motion = &m_motion;
    return m_members.assemble(sources);
}

QString DevelopmentControl::noRefreshObservedText()
{
    return QStringLiteral("No synchronous audio refresh was observed. The native picker may not have appeared.");
}

QString DevelopmentControl::rendererBusyText()
{
    return QStringLiteral("A native capture is already in progress. Retry after it finishes.");
}

ScheduledTask DevelopmentControl::render(const QString &surface, DevelopmentTasks::RenderDone done)
{
    using ControlError = DevelopmentServer::ControlError;
    // Checked before the name is looked at: a second render of any name waits its turn.
    if (m_rendererBusy) {
        // A refusal answers before render() returns, so done runs while the caller does not have
        // the task yet.
        done(ControlError::rejected(rendererBusyText()));
        return {};
    }
    if (!m_render) {
        done(ControlError::invalid(DevelopmentRoutes::unknownSurfaceText()));
        return {};
    }

    // Every way out clears the flag exactly once: the answer, or the cancellation that drops it.
    m_rendererBusy = true;
    // The renderer may answer after this object is gone; the flag is then left alone, but done
    // still gets its answer.
    const QPointer<DevelopmentControl> self(this);
    auto ended = std::make_shared<bool>(false);
    auto end = [self, ended] {
        *ended = true;
        if (self)
            self->m_rendererBusy = false;
    };
    auto rendering = std::make_shared<ScheduledTask>();
    *rendering = m_render(surface, [ended, end, done = std::move(done)](const DevelopmentTasks::Rendered &rendered) {
        if (*ended)
            return;
        // The busy flag is cleared before done runs, so done can start the next render.
        end();
        done(rendered);
    });
    return DevelopmentTasks::cancellable([ended, end, rendering] {
        if (*ended)
            return;
        // Marked as ended before the task is cancelled, so an answer given during the cancellation
        // is dropped.
        end();
        rendering->cancel();
    });
}

ScheduledTask DevelopmentControl::acceptAudioRefresh(bool mountPicker, DevelopmentTasks::AcceptanceDone done)
{
    using ControlError = DevelopmentServer::ControlError;
    SystemController &system = m_store.system();
    // On false no window was opened, so this path returns without ending one.
    if (!system.beginAudioRefreshAcceptance()) {
        done(ControlError::rejected(DevelopmentRoutes::audioAcceptanceUnavailableText()));
        return {};
    }

    // Closes the window once: on the answer, on a render error or on cancellation.
    const QPointer<SystemController> guarded(&system);
    const QPointer<DevelopmentControl> self(this);
    auto open = std::make_shared<bool>(true);
    auto finish = [guarded, self, open, done](const std::optional<ControlError> &error) {
        if (!*open)
            return;
        *open = false;
        std::optional<QList<SystemController::AudioRefreshEvidence>> samples;
        // The window is closed before the error is looked at, so a failed render does not leave it
        // open.
        if (guarded)
            samples = guarded->endAudioRefreshAcceptance();
        if (error)
            return done(*error);
        // No samples at all is a different case from the empty list below, which means a window in
        // which no refresh was seen.
        if (!samples || !self)
            return done(ControlError::rejected(DevelopmentRoutes::audioAcceptanceUnavailableText()));
        if (samples->isEmpty())
            return done(ControlError::rejected(noRefreshObservedText()));
        // Taken after the refresh, so the reply shows the state that the refresh left behind.
        std::optional<QJsonObject> reply = self->snapshot();
        QJsonArray evidence;
        for (const SystemController::AudioRefreshEvidence &sample : *samples)
            evidence.append(sample.toJson());
        if (reply) {
            reply->insert(QStringLiteral("commandStatus"), QStringLiteral("observed"));
            reply->insert(QStringLiteral("audioRefreshAcceptance"), evidence);
        }
        // A duration that is not a number cannot be written as JSON; refuse before replying.
        if (!reply || !DevelopmentHTTP::jsonBody(*reply))
            return done(ControlError::failed(DevelopmentRoutes::audioAcceptanceFailureText()));
        done(*reply);
    };

    if (!mountPicker) {
        // The window closes as soon as this call returns, so only refreshes recorded during the
        // call count as evidence.
        system.refreshAudio(SystemController::AudioRefreshCaller::developmentAPI);
        finish(std::nullopt);
        return {};
    }

    // Rendering the activities page shows the output picker, whose refresh is the sample awaited.
    auto rendering = std::make_shared<ScheduledTask>();
    *rendering = render(QStringLiteral("settings-activities"), [finish](const DevelopmentTasks::Rendered &rendered) {
        // A render error, busy included, becomes the answer. A finished render passes no error,
        // and the collected evidence decides.
        const auto *error = std::get_if<ControlError>(&rendered);
        finish(error ? std::optional<ControlError>(*error) : std::nullopt);
    });
    return DevelopmentTasks::cancellable([rendering, open, guarded] {
        // Cancelling the render first drops its answer, so finish() does not run for it.
        rendering->cancel();
        // After an answer the window is closed already; ending it again could close one that a
        // later acceptance has opened.
        if (!*open)
            return;
        *open = false;
        if (guarded)
            guarded->endAudioRefreshAcceptance();
    });
}
