#pragma once

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

class ActivityController;
class MivoIconButton;
class QMenu;

// The bell of the expanded panel's control row. Its symbol shows whether notifications are
// waiting; a click lists them (newest first) under the bell.
class MivoNotificationButton final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MivoNotificationButton)

public:
    // The controller must outlive the button.
    explicit MivoNotificationButton(ActivityController &activities, QWidget *parent = nullptr);

    MivoIconButton *button() const { return m_button; }
    // The entries the list shows now: "title — body" per notification, or the empty line.
    QStringList entries() const;
    // Builds the list; the caller shows it.
    QMenu *makeMenu(QWidget *parent) const;

    static constexpr int MaximumEntries = 12;

private:
    void render();

    ActivityController &m_activities;
    MivoIconButton *m_button = nullptr;
};
