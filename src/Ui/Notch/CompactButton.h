#pragma once

#include "Ui/Notch/PanelPresentation.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <functional>

// The collapsed panel's one button: it fills the compact panel, shows the row of the compact
// mode it was built for, opens the panel when clicked and carries the collapsed panel's spoken
// label, hint and named accessibility actions. It draws no chrome of its own.
class CompactButton final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CompactButton)
public:
    struct Action
    {
        QString name;
        std::function<void()> perform;
    };

    CompactButton(CompactMode mode, QWidget *parent = nullptr);
    ~CompactButton() override;

    CompactMode mode() const { return m_mode; }

    // A completed left click over the button.
    std::function<void()> onClick;
    // The named actions on offer now, in order; asked each time assistive technology looks.
    std::function<QList<Action>()> actions;

    QList<Action> accessibilityActions() const;
    // Runs the action of that name when it is on offer; false otherwise.
    bool performAccessibilityAction(const QString &name);
    void click();

    // The row drawn for the mode (null: nothing); the button owns it and fills itself with it,
    // inset by padding on the left and right.
    QWidget *row() const { return m_row; }
    void setRow(QWidget *row, double horizontalPadding);
    // Fits the row to the button's current size.
    void placeRow();

    static QString hint() { return QStringLiteral("Show Tessaryn controls"); }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    CompactMode m_mode;
    QWidget *m_row = nullptr;
    double m_padding = 0;
    bool m_pressed = false;
};
