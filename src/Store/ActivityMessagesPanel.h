#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>

// The activities' last problem and notice (a file that could not be read or was kept aside), as
// the settings show them above their pages. The store answers for the running application; a
// test answers with plain values.
class ActivityMessagesPanel : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ActivityMessagesPanel)
public:
    ~ActivityMessagesPanel() override = default;

    virtual std::optional<QString> lastError() const = 0;
    virtual std::optional<QString> lastNotice() const = 0;

Q_SIGNALS:
    void changed();

protected:
    explicit ActivityMessagesPanel(QObject *parent) : QObject(parent) { }
};
