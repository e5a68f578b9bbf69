#pragma once

#include "Base/DamagedFiles.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <initializer_list>
#include <optional>

class QJsonValue;
struct CodedError;

// What the activity features share: their saved files in the data directory, read with damage
// handling and written after a damaged original is kept aside, the one-time restore, and the
// last failure and notice any of them reported.
class ActivityStorage final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ActivityStorage)
public:
    // Files are read and written up to this size unless their rules say otherwise.
    static constexpr qint64 SavedFileLimit = 1024 * 1024;

    // `dataDirectory` is taken with its "." and ".." components resolved.
    explicit ActivityStorage(const QString &dataDirectory, QObject *parent = nullptr);

    QString dataDirectory() const { return m_dataDirectory; }

    // How one saved file is bounded and kept: its size limit (both what is written and what is
    // read back), the failure text of a write over it, and whether it holds a secret (a copy
    // others can read is made private at once).
    struct FileRules
    {
        qint64 limit = SavedFileLimit;
        QString overSizeText;
        bool secret = false;
    };
    void setRules(const QString &name, FileRules rules);

    // The last user-facing failure of any activity operation. Every text assigned, even a
    // repeated one, counts as a new failure.
    std::optional<QString> lastError() const { return m_lastError; }
    void setLastError(const std::optional<QString> &message);
    // Ends the failure shown now when it is one of `settled`: what it asked for was done. Any
    // other failure stays.
    void clearLastError(std::initializer_list<QString> settled);
    quint64 failureRevision() const { return m_failureRevision; }
    std::optional<QString> latestFailureMessage() const { return m_latestFailureMessage; }
    // Informational text that is not a failure, such as where a damaged file was preserved.
    std::optional<QString> lastNotice() const { return m_lastNotice; }
    void setLastNotice(const std::optional<QString> &notice);

    // Saved files found damaged in this process; the next save of one copies it aside first.
    const QSet<QString> &damagedFiles() const { return m_damagedFiles.names(); }
    bool isDamaged(const QString &name) const { return m_damagedFiles.contains(name); }
    void markDamaged(const QString &name) { m_damagedFiles.mark(name); }

    // Runs every restore step once, in the order added; later calls do nothing.
    void addRestoreStep(std::function<void()> step) { m_restoreSteps.append(std::move(step)); }
    void loadIfNeeded();

    // The decoded content of a saved file; none when it is missing or unusable, the latter
    // marked damaged and reported.
    template<class T> std::optional<T> load(const QString &name);
    // The parsed content of a saved file, before it is decoded; reports as load() does.
    std::optional<QJsonValue> loadJson(const QString &name);
    // Marks the file damaged and says it could not be read, and why.
    void reportUnreadable(const QString &name, const CodedError &failure);
    // Writes the value as the named file, after copying a damaged original aside. False, with
    // lastError set, when nothing was written.
    template<class T> bool save(const T &value, const QString &name);
    // save() that hands its failure sentence back instead of reporting it.
    template<class T> bool saveQuietly(const T &value, const QString &name, QString *failure);
    bool saveBytes(const QByteArray &bytes, const QString &name, QString *failure);

    static QString savedDataOverSizeText();
    // Why a value without a JSON form was not saved.
    static QString notEncodableText(const QString &name);

Q_SIGNALS:
    void objectWillChange();
    void lastErrorChanged(const std::optional<QString> &lastError);
    void lastNoticeChanged(const std::optional<QString> &lastNotice);

private:
    FileRules rules(const QString &name) const;

    QString m_dataDirectory;
    DamagedFiles m_damagedFiles;
    QHash<QString, FileRules> m_rules;
    std::optional<QString> m_lastError;
    quint64 m_failureRevision = 0;
    std::optional<QString> m_latestFailureMessage;
    std::optional<QString> m_lastNotice;
    bool m_loaded = false;
    QList<std::function<void()>> m_restoreSteps;
};
