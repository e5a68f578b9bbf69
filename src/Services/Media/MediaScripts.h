#pragma once

#include "Base/BundleInfo.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class Automation;
class QThreadPool;
struct MediaPrograms;

// Runs the media controller's short-lived children one at a time on a worker thread of its own:
// player scripts through the script interpreter, after the Automation check, and one-shot
// commands of the packaged adapter. Every run is bounded by a deadline and output caps, killed
// once it no longer matters, and answered on the main thread, or dropped: a request bound to an
// expected item is dropped once the item changes (selectItem), every request by cancelAll().
// A dropped request never calls its completion.
class MediaScripts final
{
public:
    // The ticket of one request.
    struct Token
    {
        qint64 epoch = 0;
        std::optional<qint64> itemEpoch;
        bool operator==(const Token &) const = default;
    };

    // A failed run: the text the user sees. A launch error carries the system's description.
    struct Failure
    {
        QString message;
        bool operator==(const Failure &) const = default;
    };
    // What the program wrote to its standard output, or why there is nothing.
    using Result = std::variant<QByteArray, Failure>;
    using Completion = std::function<void(const Result &result)>;

    struct Timing
    {
        std::chrono::milliseconds script{4000};
        std::chrono::milliseconds adapter{8000};
    };

    static constexpr qsizetype OutputLimit = 26'214'400;
    static constexpr qsizetype ErrorOutputLimit = 65'536;

    // `programs` and `automation` (which may be null) must outlive the runner; `bundle` is the
    // application's information dictionary, which must name why it sends Apple Events.
    MediaScripts(const MediaPrograms &programs, Automation *automation, BundleInfo bundle);
    MediaScripts(const MediaPrograms &programs, Automation *automation, BundleInfo bundle, Timing timing);
    // Cancels everything and waits for the worker to let go of it.
    ~MediaScripts();
    MediaScripts(const MediaScripts &) = delete;
    MediaScripts &operator=(const MediaScripts &) = delete;

    // Drops every request in flight and kills the running child.
    void cancelAll();
    // The identity of the controller's current item; empty when there is none.
    void selectItem(const QString &identity);
    // A ticket for a request; none when it is bound to an item that is not the selected one.
    std::optional<Token> token(const std::optional<QString> &expectedItem) const;

    // Runs `source` in `language` ("JavaScript", "AppleScript") against the player `pid`.
    void run(qint32 pid, const QString &source, const QString &language, const std::optional<QString> &expectedItem,
             Completion completion);
    // Runs the adapter file at `path` once with `arguments`.
    void runAdapter(const QString &path, const QStringList &arguments, const std::optional<QString> &expectedItem,
                    Completion completion);
    // Asks the system for Automation access to `pid`, letting it ask the user. None: granted.
    void authorize(qint32 pid, std::function<void(const std::optional<QString> &message)> completion);
    // The Automation check: none when access is granted, else the text that says why not.
    std::optional<QString> permissionError(qint32 pid, bool prompt) const;

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<QThreadPool> m_queue;
};
