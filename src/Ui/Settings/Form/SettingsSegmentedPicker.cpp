/*
 * Builds a one-of-many choice from checkable buttons painted to look like one joined bar. A
 * button's id in the exclusive group is its option's index in m_options, and both directions go
 * through that index: a click turns the id into a value for chosenByUser, and setValue turns a
 * value into checked buttons. The option list is stored at construction and not changed
 * afterwards, so ids and indexes stay in step. The choice itself lives in the buttons, and value
 * and valueLabel read it back from the group.
 */
#include "Ui/Settings/Form/SettingsSegmentedPicker.h"

#include "Ui/Common/LayoutRows.h"
#include "Ui/Settings/Common/SettingsStyle.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

using Style = SettingsStyle;

namespace {

// One segment: a flat cell of the control, filled with the tint while chosen.
class Segment final : public QAbstractButton
{
public:
    enum class Position { first, middle, last, only };

    Segment(const QString &label, Position position, QWidget *parent) : QAbstractButton(parent), m_position(position)
    {
        setText(label);
        setCheckable(true);
        setFont(Style::font(Style::TextStyle::body));
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(label);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // The text is drawn centred, so 24 extra leaves 12 on each side: a label 40 wide asks for
        // 64.
        return {metrics.horizontalAdvance(text()) + 24, metrics.height() + 8};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette &colors = palette();
        // Moving in by half a pixel centres the 1-wide border on whole pixels and keeps it inside
        // the widget.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = 6;
        // The rounded corners belong to the two ends of the control only.
        QPainterPath shape;
        // Under the default odd-even rule, a square half laid over the rounded shape would become
        // a hole; winding fills the overlap.
        shape.setFillRule(Qt::WindingFill);
        const bool roundLeading = m_position == Position::first || m_position == Position::only;
        const bool roundTrailing = m_position == Position::last || m_position == Position::only;
        shape.addRoundedRect(frame, radius, radius);
        // A square half covers the rounded corners on a side that joins a neighbour. A middle
        // segment gets both halves and becomes a plain rectangle; the first gets only the right
        // one.
        if (!roundLeading)
            shape.addRect(frame.adjusted(0, 0, -frame.width() / 2, 0));
        if (!roundTrailing)
            shape.addRect(frame.adjusted(frame.width() / 2, 0, 0, 0));
        QColor fill = isChecked() ? colors.color(QPalette::Highlight) : Style::groupFill(colors);
        if (!isEnabled())
            fill.setAlphaF(fill.alphaF() * 0.5f);
        painter.setPen(QPen(Style::separator(colors), 1));
        painter.setBrush(fill);
        // Merging the pieces into one outline keeps the pen from drawing the inner edges of the
        // added halves.
        painter.drawPath(shape.simplified());
        QColor ink = isChecked() ? QColor(Qt::white) : colors.color(QPalette::WindowText);
        if (!isEnabled())
            ink.setAlphaF(0.45f);
        painter.setPen(ink);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    Position m_position;
};

} // namespace

SettingsSegmentedPicker::SettingsSegmentedPicker(const QString &title, const QList<Option> &options, QWidget *parent)
    : QWidget(parent),
      m_title(Style::label(title, Style::TextStyle::body, false, this)),
      m_group(new QButtonGroup(this)),
      m_options(options)
{
    m_group->setExclusive(true);
    auto *row = LayoutRows::row(12);
    setLayout(row);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    row->addStretch(1);
    auto *segments = LayoutRows::row(0);
    for (qsizetype i = 0; i < options.size(); ++i) {
        // A lone option is tested first, since index 0 would otherwise make it first and leave its
        // right end square.
        const auto position = options.size() == 1 ? Segment::Position::only
            : i == 0                              ? Segment::Position::first
            : i == options.size() - 1             ? Segment::Position::last
                                                  : Segment::Position::middle;
        auto *segment = new Segment(options.at(i).label, position, this);
        // The id must be given: the group's automatic ids are negative and would fail the range
        // checks on m_options.
        m_group->addButton(segment, int(i));
        segments->addWidget(segment);
    }
    row->addLayout(segments);
    // idClicked, not toggled: a value set by the owner is never taken for the user's choice.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        if (id >= 0 && id < m_options.size())
            Q_EMIT chosenByUser(m_options.at(id).value);
    });
}

SettingsSegmentedPicker::~SettingsSegmentedPicker() = default;

QString SettingsSegmentedPicker::title() const { return m_title->text(); }

QString SettingsSegmentedPicker::value() const
{
    // With nothing checked the id is -1, which the range test below turns into an empty string.
    const int id = m_group->checkedId();
    return id >= 0 && id < m_options.size() ? m_options.at(id).value : QString();
}

QString SettingsSegmentedPicker::valueLabel() const
{
    const int id = m_group->checkedId();
    return id >= 0 && id < m_options.size() ? m_options.at(id).label : QString();
}

void SettingsSegmentedPicker::setValue(const QString &value)
{
    // An exclusive group cannot uncheck its last button; let go of exclusivity for that moment.
    m_group->setExclusive(false);
    // Every button is set, not just the match, because nothing else clears the old choice while
    // exclusivity is off.
    for (qsizetype i = 0; i < m_options.size(); ++i)
        m_group->button(int(i))->setChecked(m_options.at(i).value == value);
    m_group->setExclusive(true);
}

QList<QAbstractButton *> SettingsSegmentedPicker::segments() const { return m_group->buttons(); }
