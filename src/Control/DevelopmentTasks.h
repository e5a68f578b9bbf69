#pragma once

#include "Base/Scheduler.h"
#include "Control/DevelopmentServer.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <functional>
#include <variant>

// Work of the control server that answers later: surface renders and the audio refresh
// acceptance. Each starts at once and hands back a handle; cancelling the handle (the
// connection closed) ends the work without calling `done`.
namespace DevelopmentTasks {

using ControlError = DevelopmentServer::ControlError;

// PNG bytes, or the error that answers the render.
using Rendered = std::variant<QByteArray, ControlError>;
using RenderDone = std::function<void(const Rendered &)>;
using Render = std::function<ScheduledTask(const QString &surface, RenderDone done)>;

// The reply object, or the error that answers the acceptance.
using Accepted = std::variant<QJsonObject, ControlError>;
using AcceptanceDone = std::function<void(const Accepted &)>;
using AudioAcceptance = std::function<ScheduledTask(bool mountPicker, AcceptanceDone done)>;

// Runs `start` after the current work on the main thread; cancelling the handle cancels the
// start or, once it ran, the handle it gave back.
ScheduledTask later(Scheduler &scheduler, std::function<ScheduledTask()> start);
// A handle whose first cancellation runs `onCancel`.
ScheduledTask cancellable(std::function<void()> onCancel);

} // namespace DevelopmentTasks
