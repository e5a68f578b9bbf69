#pragma once

#include "Models/HUD.h"
#include "Ui/Common/FadeStill.h"
#include "Ui/Common/PanelMenu.h"
#include "Ui/Notch/NotchMotion.h"
#include "Ui/Notch/PanelPresentation.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class FileSurface;
class IconButton;
class NotificationButton;
class Store;
class SystemIndicators;
class QHBoxLayout;
class QMenu;
class QVariantAnimation;

// What the expanded panel shows: the active section below the notch, cross-faded per section
// identity, and under it a thin control row: the HUD on screen (or the system indicators), the
// notification bell and the sections menu. The notch view keeps it in line with the store
// through sync().
class ExpandedFrame final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExpandedFrame)
public:
    using MenuEntry = PanelMenu::Entry;

    // The store must outlive the frame. topInset: the notch's height, kept clear.
    ExpandedFrame(Store &store, double topInset, QWidget *parent = nullptr);
    ~ExpandedFrame() override;

    // Shows the context's active section (a new identity fades in with motion, the previous
    // one fades out; none switches at once) and brings the control row up to date.
    void sync(const ExpandedSectionContext &context, const std::optional<Animation> &motion);

    const ExpandedSectionIdentity &identity() const { return m_active.identity; }
    // The active section's view, and the one still fading out (null when none).
    QWidget *section() const { return m_active.widget; }
    QWidget *outgoingSection() const { return m_outgoing.widget; }
    // The opacity a section's view is drawn at now; none for a view that is not a section.
    std::optional<double> sectionOpacity(const QWidget *section) const;
    // Whether the active section draws itself, whole, with nothing fading in or out beside it.
    bool isSettled() const;

    // The control row's parts; null while not shown.
    QWidget *hudLabel() const { return m_hudLabel; }
    SystemIndicators *indicators() const { return m_indicators; }
    NotificationButton *bell() const { return m_bell; }
    IconButton *sectionsButton() const { return m_menuButton; }
    QWidget *controlRow() const { return m_controlRow; }

    // The sections menu as it would open now.
    QList<MenuEntry> menuEntries() const;
    QMenu *makeMenu(QWidget *parent) const;

    // The section's title and symbol, as the sections menu names them.
    static QString title(const ExpandedSection &section);
    static QString symbol(const ExpandedSection &section);
    // The HUD in the control row: its title with the value as a percentage; the help joins the
    // title and subtitle with " · ".
    static QString hudText(const HUD &hud);
    static QString hudHelp(const HUD &hud);

    static constexpr int HorizontalPadding = 20;
    static constexpr int TopSpacing = 16;
    static constexpr int BottomPadding = 10;
    static constexpr int SectionBottomPadding = 6;
    static constexpr int ControlRowHeight = 18;
    static constexpr int ControlRowSpacing = 8;
    static constexpr int DuoSpacing = 13;

signals:
    // The active section's view was replaced, or it began or ended a fade.
    void sectionsChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    // While the files section shows, the whole open panel takes dropped files for it: the strip
    // where the pill was and the margins around the section too, not the section's frame alone.
    bool event(QEvent *event) override;

private:
    struct Piece
    {
        ExpandedSectionIdentity identity;
        QPointer<QWidget> widget;
        // Stands in for the section while it is drawn below full opacity.
        FadeStill still;
        QVariantAnimation *animation = nullptr;
        double opacity = 1;
    };

    // The files section when it is the one shown; null otherwise.
    FileSurface *fileSection() const;
    QWidget *makeSection(const ExpandedSection &section);
    // What the section views are built with besides the section itself; a change rebuilds the
    // active section in place.
    QString sectionOptions() const;
    void rebuildActive();
    QWidget *makeMedia(bool condensed);
    QWidget *makeCalendar(bool condensed);
    void fade(Piece &piece, double to, const std::optional<Animation> &motion);
    void drop(Piece &piece);
    void applySections();
    void noteSections();
    void syncControlRow();
    bool reducesMotion() const;

    Store &m_store;
    QWidget *m_area = nullptr;
    Piece m_active;
    Piece m_outgoing;
    ExpandedSectionContext m_context;
    QString m_sectionOptions;
    // What sectionsChanged() last told.
    QPointer<QWidget> m_notedSection;
    bool m_notedSettled = false;

    QWidget *m_controlRow = nullptr;
    QHBoxLayout *m_controlLayout = nullptr;
    QWidget *m_hudLabel = nullptr;
    std::optional<HUD> m_shownHUD;
    SystemIndicators *m_indicators = nullptr;
    NotificationButton *m_bell = nullptr;
    IconButton *m_menuButton = nullptr;
};
