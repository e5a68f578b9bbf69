/*
 * Lays out the settings page that names the application and leads to its updates and first-run
 * setup. The constructor adds the sections once, from top to bottom, and keeps pointers to two
 * widgets, the icon and the version label. refresh() fills in both at the end of construction and
 * again whenever the store reports changed preferences. The version text comes from the static
 * appVersion(), which picks one of three forms from what a BundleInfo holds.
 */
#include "Ui/Settings/Pages/AboutPage.h"

#include "Base/BundleInfo.h"
#include "Store/Store.h"
#include "Ui/Common/LayoutRows.h"
#include "Ui/Common/SymbolLabel.h"
#include "Ui/Settings/Common/PreferenceAccent.h"
#include "Ui/Settings/Common/SettingsSection.h"
#include "Ui/Settings/Common/SettingsStyle.h"
#include "Ui/Settings/Form/SettingsButtonRow.h"
#include "Ui/Settings/Form/SettingsValueRow.h"
#include "Ui/Settings/SettingsContext.h"
#include "Ui/Settings/Updates/UpdaterSettings.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

using Style = SettingsStyle;

namespace {

// The application's icon: its symbol on a rounded tile in a faint fill of the text colour.
class IconTile final : public QWidget
{
public:
    // The fixed size keeps the layout from stretching the tile, so the 15 px corners stay in
    // proportion to the 62 px side.
    explicit IconTile(QWidget *parent) : QWidget(parent) { setFixedSize(62, 62); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The colour is taken from the palette at paint time, so the tile follows a change between
        // light and dark themes without being told.
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.08f);
        // Without this the painter's default pen would draw an outline around the fill.
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 15, 15);
    }
};

} // namespace

AboutPage::AboutPage(SettingsContext &view, QWidget *parent) : SettingsPageForm(parent), m_view(view)
{
    Store &store = view.store();

    auto *identity = new QWidget;
    auto *row = LayoutRows::row(16);
    identity->setLayout(row);
    row->setContentsMargins(0, 8, 0, 8);
    auto *tile = new IconTile(identity);
    auto *tileLayout = LayoutRows::column(0, tile);
    // The invalid QColor is a placeholder; refresh() sets the accent colour before the constructor
    // returns.
    m_icon = new SymbolLabel(QStringLiteral("rectangle.topthird.inset.filled"), QColor(), 40, tile);
    tileLayout->addWidget(m_icon, 0, Qt::AlignCenter);
    row->addWidget(tile, 0, Qt::AlignVCenter);
    auto *texts = LayoutRows::column(4);
    QLabel *name = Style::label(QStringLiteral("Tessaryn"), Style::TextStyle::title2, false, identity);
    // The weight is changed on a copy of the label's own font, so the size that the title style
    // chose stays.
    QFont bold = name->font();
    bold.setWeight(QFont::Bold);
    name->setFont(bold);
    texts->addWidget(name);
    // Starts empty and is filled by refresh(). Selecting with the mouse lets the user copy the
    // version.
    m_version = Style::label(QString(), Style::TextStyle::callout, true, identity);
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(m_version);
    texts->addWidget(Style::label(QStringLiteral("An independent native app for your Linux desktop."),
                                  Style::TextStyle::callout, true, identity));
    row->addLayout(texts, 1);
    addSection()->addRow(identity);

    SettingsSection *updates = addSection(QStringLiteral("Updates"));
    // A context without an updater returns null here, and the section then holds a note instead of
    // the controls.
    if (UpdatesPanel *updater = view.updater())
        UpdaterSettings::addTo(*updates, *updater);
    else
        updates->addNote(QStringLiteral("Updates are off in this verification view."));

    SettingsSection *source = addSection(QStringLiteral("Open source"));
    source->addRow(new SettingsValueRow(QStringLiteral("License"), licenseName()));
    source->addNote(disclaimerText());

    SettingsSection *availability = addSection(QStringLiteral("Feature availability"));
    availability->addNote(QStringLiteral("Media, device status, calendar, timers, weather, and the optional file tray "
                                         "use live data. Hardware support and granted permissions affect "
                                         "availability."));
    availability->addNote(
        QStringLiteral("Notification mirroring is best effort. Lock-screen visibility depends on the desktop's "
                       "screen locker."));

    auto *setup = new SettingsButtonRow(QString(), QString());
    // The lambda holds the context by reference, so the context must outlive the page; with the
    // page as receiver, the connection ends when the page is destroyed.
    connect(setup->addButton(QStringLiteral("Review Setup…")), &QPushButton::clicked, this,
            [&view] { view.setShowsOnboarding(true); });
    addSection()->addRow(setup);

    // The signal reports later changes only, so the direct refresh() is what gives the icon and
    // version their first values. It must come after both widgets exist.
    connect(&store, &Store::preferencesChanged, this, &AboutPage::refresh);
    refresh();
}

AboutPage::~AboutPage() = default;

// The short version decides first: a bundle with build 27 but no short version still reads
// "Development build", and the build number is not shown.
QString AboutPage::appVersion(const BundleInfo &bundle)
{
    const std::optional<QString> shortVersion = bundle.string(BundleInfo::ShortVersionKey);
    if (!shortVersion)
        return QStringLiteral("Development build");
    const std::optional<QString> build = bundle.string(BundleInfo::VersionKey);
    if (!build)
        return QStringLiteral("Version ") + *shortVersion;
    return QStringLiteral("Version ") + *shortVersion + QStringLiteral(" (") + *build + u')';
}

QString AboutPage::licenseName() { return QStringLiteral("MIT License"); }

QString AboutPage::disclaimerText()
{
    return QStringLiteral("Tessaryn is an independent app. It is not affiliated with, endorsed by or sponsored by "
                          "any desktop or hardware vendor. Linux is a registered trademark of Linus Torvalds.");
}

QString AboutPage::versionLine() const { return m_version->text(); }

void AboutPage::refresh()
{
    // The main bundle is read again on every rendering, as the tint is.
    m_version->setText(appVersion(BundleInfo::fromBuild()));
    // The accent is read from the store anew, so a colour picked on another page reaches the icon
    // through preferencesChanged.
    m_icon->setColor(PreferenceAccent::color(m_view.store().preferences().accent));
}
