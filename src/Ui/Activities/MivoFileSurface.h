#pragma once

#include <QtWidgets/QWidget>

class ActivityController;
class MivoEmptySurface;
class QVBoxLayout;

// The files tab: the file tray's entries by name, newest last, or an empty state while the tray
// holds nothing. It follows the activity controller's tray as it is published.
class MivoFileSurface final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MivoFileSurface)

public:
    // The controller must outlive the surface.
    explicit MivoFileSurface(ActivityController &activities, QWidget *parent = nullptr);

    MivoEmptySurface *emptySurface() const { return m_empty; }
    // The names shown, in order.
    QStringList names() const { return m_names; }

    static constexpr int MaximumRows = 6;

private:
    void render();

    ActivityController &m_activities;
    QVBoxLayout *m_column = nullptr;
    MivoEmptySurface *m_empty = nullptr;
    QStringList m_names;
};
