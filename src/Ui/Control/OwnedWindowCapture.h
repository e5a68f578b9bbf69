#pragma once

#include "Base/Scheduler.h"
#include "Control/DevelopmentServer.h"
#include "Platform/WindowCapture.h"

#include <QtCore/QByteArray>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QRectF>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class NotchPanel;
class QWidget;
class SessionMonitor;

// A picture of one of our own windows, the live notch panel, as the window compositor shows it,
// as PNG. It asks the compositor only for this process's own windows and never falls back to a
// picture of the desktop or of another window. Before and after every step it checks that the
// window is unchanged in size, scale and visibility and inside the active console session, and
// runs the caller's check; any change ends the capture with an error instead of an image.
// Made for one capture; it keeps neither the window nor its content alive.
class OwnedWindowCapture final : public std::enable_shared_from_this<OwnedWindowCapture>
{
public:
    struct Failure
    {
        QString message;
        bool operator==(const Failure &) const = default;
    };
    using ControlError = DevelopmentServer::ControlError;
    // The caller's check; its error ends the capture unchanged.
    using Validate = std::function<std::optional<ControlError>()>;
    using Result = std::variant<QByteArray, Failure, ControlError>;
    using Done = std::function<void(const Result &)>;

    static constexpr double MaxWindowEdge = 2048;
    static constexpr int MaxImageEdge = 4096;
    static constexpr qint64 MaxImageArea = 4194304;
    static constexpr qint64 MaxBytes = 16777216;

    // Records the panel and checks it. The services must outlive the capture; a missing session
    // monitor fails the session condition.
    static std::variant<std::shared_ptr<OwnedWindowCapture>, Failure> make(NotchPanel *window, WindowCapture *capture,
                                                                           const SessionMonitor *session);

    // Captures once; `done` runs on the main thread with the PNG bytes or the first error.
    // Cancelling the handle ends the capture without calling `done`.
    ScheduledTask png(Validate validateSource, Done done);

    static QString unavailableText();
    static QString windowCheckText();
    static QString contentUnavailableText();
    static QString absentText();
    static QString scaleChangedText();
    static QString limitText();
    static QString captureFailedText();
    static QString pixelsText();
    static QString encodingText();

    OwnedWindowCapture(const OwnedWindowCapture &) = delete;
    OwnedWindowCapture &operator=(const OwnedWindowCapture &) = delete;

private:
    struct Run;
    OwnedWindowCapture() = default;

    std::optional<Failure> validateWindow() const;
    // The window's one entry in the compositor's listing, or the failure.
    std::variant<WindowCapture::Window, Failure> shareableWindow(const QList<WindowCapture::Window> &windows) const;

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_content;
    WindowCapture *m_capture = nullptr;
    const SessionMonitor *m_session = nullptr;
    quint32 m_windowID = 0;
    qint64 m_pid = 0;
    QRectF m_frame;
    QRectF m_bounds;
    // The part of the window the panel covers, which the picture shows.
    QRect m_area;
    double m_scale = 0;
};
