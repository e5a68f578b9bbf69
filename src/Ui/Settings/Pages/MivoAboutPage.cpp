/*
 * Builds a page of mostly fixed texts in the constructor and keeps only the version label and the
 * icon for later. refresh() gives those two their content, once at the end of construction and
 * again whenever the preferences change, since the icon is tinted with the accent. The version,
 * licence and disclaimer texts come from static functions, which can be used without a page. The
 * update controls are built elsewhere and added only when the context has an updater.
 */
#include "Ui/Settings/Pages/MivoAboutPage.h"

#include "Base/BundleInfo.h"
#include "Store/MivoStore.h"
#include "Ui/Common/MivoLayoutRows.h"
#include "Ui/Common/MivoSymbolLabel.h"
#include "Ui/Settings/Common/MivoPreferenceAccent.h"
#include "Ui/Settings/Common/MivoSettingsSection.h"
#include "Ui/Settings/Common/MivoSettingsStyle.h"
#include "Ui/Settings/Form/MivoSettingsButtonRow.h"
#include "Ui/Settings/Form/MivoSettingsValueRow.h"
#include "Ui/Settings/MivoSettingsContext.h"
#include "Ui/Settings/Updates/MivoUpdaterSettings.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

using Style = MivoSettingsStyle;

namespace {

// The application's icon: its symbol on a rounded tile in a faint fill of the text colour.
class IconTile final : public QWidget
{
public:
    // The fixed size keeps the tile square however the row around it is stretched.
    explicit IconTile(QWidget *parent) : QWidget(parent) { setFixedSize(62, 62); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Taken from the palette at each painting, so a changed colour scheme shows the next time
        // the tile is drawn. The opacity of 8 percent lets the background through.
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.08f);
        // The painter's default pen would otherwise draw an outline around the tile.
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 15, 15);
    }
};

} // namespace

// The context is kept by reference and read in refresh(), so it must outlive the page.
MivoAboutPage::MivoAboutPage(MivoSettingsContext &view, QWidget *parent) : MivoSettingsPageForm(parent), m_view(view)
{
    MivoStore &store = view.store();

    auto *identity = new QWidget;
    auto *row = MivoLayoutRows::row(16);
    identity->setLayout(row);
    row->setContentsMargins(0, 8, 0, 8);
    auto *tile = new IconTile(identity);
    // Given the tile, column() installs the layout on it. The column of texts below has no widget
    // of its own and joins the row through addLayout() instead.
    auto *tileLayout = MivoLayoutRows::column(0, tile);
    // The colour is left invalid here; refresh() sets the accent before the constructor returns.
    m_icon = new MivoSymbolLabel(QStringLiteral("rectangle.topthird.inset.filled"), QColor(), 40, tile);
    tileLayout->addWidget(m_icon, 0, Qt::AlignCenter);
    row->addWidget(tile, 0, Qt::AlignVCenter);
    auto *texts = MivoLayoutRows::column(4);
    QLabel *name = Style::label(QStringLiteral("Tessaryn"), Style::TextStyle::title2, false, identity);
    // The font is copied, changed and set back, so the label keeps the size and family of its
    // title style and only the weight differs.
    QFont bold = name->font();
    bold.setWeight(QFont::Bold);
    name->setFont(bold);
    texts->addWidget(name);
    // Empty until refresh() writes the version. Mouse selection lets the user copy it.
    m_version = Style::label(QString(), Style::TextStyle::callout, true, identity);
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(m_version);
    texts->addWidget(Style::label(QStringLiteral("An independent native app for your Linux desktop."),
                                  Style::TextStyle::callout, true, identity));
    row->addLayout(texts, 1);
    addSection()->addRow(identity);

    MivoSettingsSection *updates = addSection(QStringLiteral("Updates"));
    // Without an updater the section still appears, with a note in place of the controls.
    if (UpdatesPanel *updater = view.updater())
        MivoUpdaterSettings::addTo(*updates, *updater);
    else
        updates->addNote(QStringLiteral("Updates are off in this verification view."));

    MivoSettingsSection *source = addSection(QStringLiteral("Open source"));
    source->addRow(new MivoSettingsValueRow(QStringLiteral("License"), licenseName()));
    source->addNote(disclaimerText());

    MivoSettingsSection *availability = addSection(QStringLiteral("Feature availability"));
    availability->addNote(QStringLiteral("Media, device status, calendar, timers, weather, and the optional file tray "
                                         "use live data. Hardware support and granted permissions affect "
                                         "availability."));
    availability->addNote(
        QStringLiteral("Automatic audio mixing is controlled by your player. Notification mirroring "
                       "is best effort. Lock-screen visibility depends on the desktop's screen locker."));

    auto *setup = new MivoSettingsButtonRow(QString(), QString());
    // The page is the connection's context object, so the connection ends with the page.
    connect(setup->addButton(QStringLiteral("Review Setup…")), &QPushButton::clicked, this,
            [&view] { view.setShowsOnboarding(true); });
    addSection()->addRow(setup);

    // Any preference change leads here, though only the accent matters to this page.
    connect(&store, &MivoStore::preferencesChanged, this, &MivoAboutPage::refresh);
    refresh();
}

MivoAboutPage::~MivoAboutPage() = default;

// The short version decides: a bundle that has only a build number, say 27, still reads
// "Development build", and the number is not shown.
QString MivoAboutPage::appVersion(const BundleInfo &bundle)
{
    const std::optional<QString> shortVersion = bundle.string(BundleInfo::ShortVersionKey);
    if (!shortVersion)
        return QStringLiteral("Development build");
    const std::optional<QString> build = bundle.string(BundleInfo::VersionKey);
    if (!build)
        return QStringLiteral("Version ") + *shortVersion;
    return QStringLiteral("Version ") + *shortVersion + QStringLiteral(" (") + *build + u')';
}

QString MivoAboutPage::licenseName() { return QStringLiteral("MIT License"); }

QString MivoAboutPage::disclaimerText()
{
    return QStringLiteral("Tessaryn is an independent app. It is not affiliated with, endorsed by or sponsored by "
                          "any desktop or hardware vendor. Linux is a registered trademark of Linus Torvalds.");
}

// Reads the label back, so it gives the text on screen as of the last refresh() rather than
// computing the version again.
QString MivoAboutPage::versionLine() const { return m_version->text(); }

void MivoAboutPage::refresh()
{
    // The main bundle is read again on every rendering, as the tint is.
    m_version->setText(appVersion(BundleInfo::fromBuild()));
    m_icon->setColor(MivoPreferenceAccent::color(m_view.store().preferences().accent));
}
