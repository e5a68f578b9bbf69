#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <optional>

// Whether a Focus (do not disturb) is on, as the system shares it with the application.
class FocusStatus : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FocusStatus)
public:
    using QObject::QObject;
    ~FocusStatus() override = default;

    // 0 not determined, 1 restricted, 2 denied, 3 allowed; others unknown. Read without asking.
    virtual int authorizationStatus() const = 0;
    // Asks for the permission (prompting while undecided); `done` is called once, on any thread.
    virtual void requestAuthorization(std::function<void(int status)> done) = 0;
    // Whether a Focus is on; none when the user does not share it with the application.
    virtual std::optional<bool> isFocused() const = 0;
    // Whether a request can change the permission; not where nothing is ever asked of the user.
    virtual bool asksPermission() const { return true; }
    // Why the service that shares the status cannot be reached now, in the desktop's words; none
    // while it can.
    virtual std::optional<QString> missingService() const { return std::nullopt; }

Q_SIGNALS:
    // The answers above may have changed. Hosts that cannot tell never send it, and readers poll.
    void changed();
};
