/*
 * Draws a flat button with the current output's symbol and name, and opens a menu of outputs below
 * it. Panel signals lead to render(), which refreshes the label and, if the menu is open, its
 * entries. A click rebuilds the menu from rowsFor(), which turns a state snapshot and device list
 * into plain rows; a triggered entry goes to choose(), which either asks the panel to switch or
 * raises an alert. The picker does not set its label on a choice: a new name arrives through the
 * panel's state.
 */
#include "Ui/System/AudioOutputPicker.h"

#include "Store/SystemPanel.h"
#include "Ui/Common/Font.h"
#include "Ui/Common/PanelMenu.h"
#include "Ui/Common/Symbol.h"

#include <QtGui/QPainter>
#include <QtGui/QShowEvent>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>

namespace {

constexpr qreal SymbolSize = 12;
constexpr qreal TextSize = 11;
constexpr int Gap = 5;
constexpr int Height = 22;

// The state's own explanation for audio outputs wins; the fallback is used when there is none or
// it is empty.
QString capabilityMessage(const SystemState &state, const QString &fallback)
{
    const QString message = state.capabilityMessages.value(QStringLiteral("audioOutputs"));
    return message.isEmpty() ? fallback : message;
}

// Menu texts take "&" as a mnemonic marker; device names must show as they are.
QString menuText(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

} // namespace

AudioOutputPicker::AudioOutputPicker(SystemPanel &system, QWidget *parent)
    : QAbstractButton(parent),
      m_system(system),
      m_menu(PanelMenu::make(this))
{
    setFocusPolicy(Qt::TabFocus);
    setToolTip(QStringLiteral("Choose an audio output"));
    setAccessibleName(QStringLiteral("Sound output"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        rebuildMenu();
        m_menu->popup(mapToGlobal(QPoint(0, height())));
    });
    connect(&m_system, &SystemPanel::stateChanged, this, &AudioOutputPicker::render);
    connect(&m_system, &SystemPanel::outputDevicesChanged, this, &AudioOutputPicker::render);
    render();
}

AudioOutputPicker::~AudioOutputPicker() = default;

QList<AudioOutputPicker::Row> AudioOutputPicker::rowsFor(const SystemState &state,
                                                         const QList<AudioOutputState> &outputs)
{
    QList<Row> rows;
    if (outputs.isEmpty()) {
        rows.append({Row::Kind::text,
                     capabilityMessage(state, QStringLiteral("No audio output is available")),
                     {},
                     std::nullopt,
                     false,
                     {}});
        return rows;
    }
    for (const AudioOutputState &output : outputs) {
        // With no current device ID, no row is marked. The check mark takes precedence over the
        // device symbol, so a selected Bluetooth output shows "checkmark", not "headphones".
        const bool current = state.outputDeviceID && *state.outputDeviceID == output.id;
        const QString symbol = current ? QStringLiteral("checkmark")
            : output.isBluetooth       ? QStringLiteral("headphones")
                                       : QStringLiteral("speaker.wave.2");
        rows.append({Row::Kind::output, output.name, symbol, output.id, state.canSelectOutputDevice,
                     current ? QStringLiteral("Selected") : QString()});
    }
    // The outputs stay listed but disabled, and the reason follows them: two outputs give four
    // rows, namely both devices, a divider and a text.
    if (!state.canSelectOutputDevice) {
        rows.append({Row::Kind::divider, {}, {}, std::nullopt, false, {}});
        rows.append({Row::Kind::text,
                     capabilityMessage(state, QStringLiteral("Audio output selection is unavailable")),
                     {},
                     std::nullopt,
                     false,
                     {}});
    }
    return rows;
}

QString AudioOutputPicker::labelText() const
{
    const QString &name = m_system.state().outputDevice;
    return name.isEmpty() ? QStringLiteral("Sound output") : name;
}

QString AudioOutputPicker::labelSymbol() const
{
    return m_system.state().audioOutputIsBluetooth ? QStringLiteral("headphones")
                                                   : QStringLiteral("speaker.wave.2.fill");
}

QString AudioOutputPicker::accessibleValue() const
{
    const QString &name = m_system.state().outputDevice;
    return name.isEmpty() ? QStringLiteral("No output connected") : name;
}

void AudioOutputPicker::rebuildMenu()
{
    // Clearing also deletes the actions the menu owns, along with their connections, so repeated
    // rebuilds do not pile up entries.
    m_menu->clear();
    const QColor tone = m_menu->palette().color(QPalette::Text);
    const QList<AudioOutputState> &outputs = m_system.outputDevices();
    for (const Row &row : rowsFor(m_system.state(), outputs)) {
        switch (row.kind) {
        case Row::Kind::divider:
            m_menu->addSeparator();
            break;
        case Row::Kind::text: {
            QAction *line = m_menu->addAction(menuText(row.text));
            line->setEnabled(false);
            break;
        }
        case Row::Kind::output: {
            // Output rows are made from this same list, so the search finds an entry and the row's
            // ID is set.
            const auto entry = std::find_if(outputs.cbegin(), outputs.cend(),
                                            [&](const AudioOutputState &o) { return o.id == *row.outputID; });
            QAction *action = m_menu->addAction(Symbol::icon(row.symbol, tone), menuText(row.text));
            action->setEnabled(row.enabled);
            action->setData(QVariant::fromValue(*row.outputID));
            action->setProperty("symbol", row.symbol);
            action->setProperty("accessibleValue", row.accessibleValue);
            // The entry as listed when the menu opened: choosing it checks it is still there.
            const AudioOutputState chosen = *entry;
            connect(action, &QAction::triggered, this, [this, chosen] { choose(chosen); });
            break;
        }
        }
    }
}

void AudioOutputPicker::choose(const AudioOutputState &output)
{
    const QList<AudioOutputState> &outputs = m_system.outputDevices();
    // Both must match, so an ID now carried by a device with another UID counts as gone.
    const bool listed = std::any_of(outputs.cbegin(), outputs.cend(), [&](const AudioOutputState &o) {
        return o.id == output.id && o.uid == output.uid;
    });
    if (!listed) {
        setSelectionError(
            QStringLiteral("That output disconnected. Open the output menu and choose an available device."));
        return;
    }
    // Closes an alert left from an earlier choice before the new request.
    setSelectionError(std::nullopt);
    // A refused or failed switch is the controller's to report; a good one shows in its state.
    m_system.selectOutput(output.id);
}

void AudioOutputPicker::setSelectionError(const std::optional<QString> &message)
{
    m_selectionError = message;
    if (!message) {
        if (m_alert)
            m_alert->close();
        return;
    }
    // An alert that still exists is reused, and only its informative text changes.
    if (!m_alert) {
        m_alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Audio output unavailable"),
                                  QStringLiteral("Audio output unavailable"), QMessageBox::Ok, window());
        m_alert->setAttribute(Qt::WA_DeleteOnClose);
        m_alert->setTextFormat(Qt::PlainText);
        // "OK", Escape or closing the window: each dismisses the alert and forgets its message.
        connect(m_alert, &QMessageBox::finished, this, [this] { m_selectionError.reset(); });
        // The dialog deletes itself, so the pointer is cleared here; the next failure then creates
        // a new one.
        connect(m_alert, &QObject::destroyed, this, [this] { m_alert = nullptr; });
    }
    m_alert->setInformativeText(message->isEmpty() ? QStringLiteral("Choose an available output.") : *message);
    // open() returns at once, so the outcome arrives through the finished signal and not as a
    // return value.
    m_alert->open();
}

void AudioOutputPicker::render()
{
    setAccessibleDescription(accessibleValue());
    // The preferred width depends on the device name, so the layout has to ask for the size hint
    // again; a repaint alone would keep the old width.
    updateGeometry();
    update();
    if (m_menu->isVisible())
        rebuildMenu();
}

QSize AudioOutputPicker::sizeHint() const
{
    const QFontMetrics metrics(Font::system(TextSize, QFont::Medium));
    // Symbol, gap and text plus two spare pixels: a name 60 pixels wide gives 12 + 5 + 60 + 2 =
    // 79, and painting then leaves 62 for the text, so it is not cut.
    return QSize(int(SymbolSize) + Gap + metrics.horizontalAdvance(labelText()) + 2, Height);
}

QSize AudioOutputPicker::minimumSizeHint() const { return QSize(int(SymbolSize) + Gap + 12, Height); }

void AudioOutputPicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tone = palette().color(QPalette::WindowText);
    if (isDown())
        tone.setAlphaF(tone.alphaF() * 0.6);
    const QRectF symbolRect(0, (height() - SymbolSize) / 2, SymbolSize, SymbolSize);
    Symbol::paint(painter, symbolRect, labelSymbol(), tone, SymbolSize);

    const QFont font = Font::system(TextSize, QFont::Medium);
    painter.setFont(font);
    painter.setPen(tone);
    const QRect textRect(int(SymbolSize) + Gap, 0, width() - int(SymbolSize) - Gap, height());
    // One line: a long device name is cut with an ellipsis.
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font).elidedText(labelText(), Qt::ElideRight, textRect.width()));
    if (hasFocus()) {
        QColor ring = palette().color(QPalette::Highlight);
        painter.setPen(QPen(ring, 1.5));
        painter.setBrush(Qt::NoBrush);
        // Insetting by half the pen width, 0.75 of 1.5, keeps the whole stroke inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 5, 5);
    }
}

void AudioOutputPicker::showEvent(QShowEvent *event)
{
    QAbstractButton::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimised window,
    // and ask for no new read here.
    if (!event->spontaneous())
        m_system.refreshOutputs();
}
