#pragma once

#include "Models/SystemState.h"

#include <QtCore/QString>
#include <QtWidgets/QAbstractButton>

#include <optional>

class QMenu;
class QMessageBox;
class SystemPanel;

// A small pull-down menu naming the current sound output; choosing a listed output makes it the
// system's default. It follows the system controller's published state and asks it for a fresh
// audio read each time it comes on screen, so the list is current when the menu first opens.
// Texts and symbols use the widget's window-text colour, so the row it sits in sets the tone.
class AudioOutputPicker final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AudioOutputPicker)

public:
    // `system` must outlive the picker.
    explicit AudioOutputPicker(SystemPanel &system, QWidget *parent = nullptr);
    ~AudioOutputPicker() override;

    // One line of the menu as it stands: an output, the divider or an explanation.
    struct Row
    {
        enum class Kind { output, divider, text };
        Kind kind = Kind::output;
        QString text;
        QString symbol;
        std::optional<quint32> outputID;
        bool enabled = true;
        // The accessible value: "Selected" for the current output.
        QString accessibleValue;

        bool operator==(const Row &) const = default;
    };
    // The menu's rows for a snapshot and output list.
    static QList<Row> rowsFor(const SystemState &state, const QList<AudioOutputState> &outputs);

    QString labelText() const;
    QString labelSymbol() const;
    QString accessibleValue() const;

    // The menu, rebuilt from the current state each time it opens.
    QMenu *menu() const { return m_menu; }
    void rebuildMenu();

    // Switches to the chosen output when it is still listed (same id and UID); otherwise
    // explains that it went away and writes nothing.
    void choose(const AudioOutputState &output);
    // The message of the alert on screen; none while no alert shows.
    std::optional<QString> selectionError() const { return m_selectionError; }
    QMessageBox *alert() const { return m_alert; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void render();
    void setSelectionError(const std::optional<QString> &message);

    SystemPanel &m_system;
    QMenu *m_menu = nullptr;
    // The alert on screen; it deletes itself on closing.
    QMessageBox *m_alert = nullptr;
    std::optional<QString> m_selectionError;
};
