#pragma once

#include "Base/Scheduler.h"
#include "Models/SystemState.h"

#include <QtCore/QString>

#include <optional>
#include <utility>

// The outcome of a hardware write.
struct SystemOperationResult
{
    enum class Kind { succeeded, refused, failed };
    // refused: nothing was written; failed: a submitted write was rejected and the change
    // may have partly applied.
    Kind kind = Kind::succeeded;
    QString message;

    static SystemOperationResult succeeded() { return {}; }
    static SystemOperationResult refused(QString message) { return {Kind::refused, std::move(message)}; }
    static SystemOperationResult failed(QString message) { return {Kind::failed, std::move(message)}; }
    bool operator==(const SystemOperationResult &) const = default;
};

// What the system controller lends the feature pieces it is made of: the run they act in, the
// snapshot it publishes, its reads and its error lines. A piece reads its part into the next
// snapshot; only the controller publishes.
class SystemReadHost
{
public:
    // The parts of the snapshot one read takes in.
    enum Part : int { Audio = 1, Battery = 2, Brightness = 4, Bluetooth = 8, Focus = 16, Lock = 32, AllParts = 63 };
    using Parts = int;

    // What a request made while monitoring is stopped is told.
    static QString stoppedText() { return QStringLiteral("System monitoring is stopped."); }

    virtual bool isRunning() const = 0;
    // Identity of the current run; rises with every stop and start.
    virtual qint64 generation() const = 0;
    virtual const SystemState &state() const = 0;
    // While running, reads the given parts now; with HUDs, differences from the last snapshot
    // raise them.
    virtual void read(Parts parts, bool withHUDs) = 0;
    // A coalesced read on the main thread: the earliest pending deadline wins.
    virtual void scheduleRead(Parts parts, Scheduler::Duration delay) = 0;
    // Sets or clears one line of the error text.
    virtual void setError(const QString &key, const std::optional<QString> &message) = 0;

    // Whether work of the run `generation` may still act.
    bool isCurrent(qint64 generation) const { return isRunning() && this->generation() == generation; }

protected:
    ~SystemReadHost() = default;
};
