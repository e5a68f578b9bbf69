#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>

// Files and links opened with the application. Until start-up is done they wait in a queue of
// at most 20; once ready each batch is routed at once: files to the file tray, links to the
// notification link interface. Failures are reported through the activity error and by
// opening the settings window, where the user sees them.
class IncomingURLs final
{
public:
    // Where a ready batch goes; bound by the application to the store and its activity controller.
    struct Target
    {
        std::function<bool()> fileTrayEnabled;
        // Adds files to the tray; without it files are reported as with the tray off.
        std::function<void(const QList<QUrl> &)> addFiles;
        // Shows the files tab in the expanded panel.
        std::function<void()> showFiles;
        // Posts a notification link; false when it was refused.
        std::function<bool(const QUrl &)> handleLink;
        // The activity controller's failure counter, raised by every new error it reports.
        std::function<quint64()> failureRevision;
        // Sets the activity controller's error text.
        std::function<void(const QString &)> setError;
        // Marks the settings window visible and opens it.
        std::function<void()> openSettings;
    };

    static constexpr qsizetype Limit = 20;

    static QString fileTrayOffText();
    static QString unsupportedLinkText();
    static QString overflowText();

    // Items opened with the application: dropped after a failed start or once terminating,
    // queued while launching, routed at once when ready.
    void receive(const QList<QUrl> &urls);
    // Start-up is done: routes the queue (even an empty one) and every later batch to target.
    void becomeReady(Target target);
    // Start-up failed or termination began: drops the queue and everything that follows.
    void stop();

    bool isReady() const { return m_ready; }
    bool isStopped() const { return m_stopped; }
    const QList<QUrl> &pending() const { return m_pending; }
    bool pendingOverflow() const { return m_pendingOverflow; }

private:
    void handle(const QList<QUrl> &urls, bool overflow);

    bool m_ready = false;
    bool m_stopped = false;
    QList<QUrl> m_pending;
    bool m_pendingOverflow = false;
    Target m_target;
};
