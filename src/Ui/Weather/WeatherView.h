#pragma once

#include "Base/Scheduler.h"
#include "Models/WeatherWidgetData.h"
#include "Ui/Common/FadeStill.h"
#include "Ui/Weather/WeatherPalette.h"

#include <QtCore/QDateTime>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include <optional>

class Clock;
class LockLabel;
struct Preferences;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QVariantAnimation;
class UrlOpener;
class WeatherPanel;

// The full weather card: the title with refresh and location actions, the current conditions
// (or a loading or waiting message), the last error, the place editor and a footer with the
// activity line and the remove action. Every action is one call to the weather panel; what the
// card shows follows its published values. The conditions block is built
// again every 60 seconds while it is on screen, so ages and forecast rows follow the clock.
class WeatherView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WeatherView)
public:
    // The panel, clock and scheduler must outlive the card; the opener may be null.
    // `motion` is how many seconds a change of style animates (none: it does not).
    WeatherView(WeatherPanel &weather, WeatherStyle style, std::optional<double> motion, const Clock &clock,
                Scheduler &scheduler, UrlOpener *opener, QWidget *parent = nullptr);
    ~WeatherView() override;

    // A temperature as "21°" in the locale's digits; "—" when missing or not finite.
    static QString degrees(std::optional<double> celsius);
    // How old the weather is at `now`: "Updated just now", "Updated 5 min ago", …
    static QString updateDescription(const QDateTime &date, const QDateTime &now);
    // The header symbol of a style.
    static QString headerSymbol(WeatherStyle style);
    // The card as the preferences ask for it: the style weatherStyle names (conditions when it
    // names none), and the motion (none under reduceMotion, else the standard duration at the
    // animation speed).
    static WeatherStyle preferredStyle(const Preferences &preferences);
    static std::optional<double> preferredMotion(const Preferences &preferences);

    void setStyle(WeatherStyle style, std::optional<double> motion);
    void setSystemReduceMotion(bool reduce);
    WeatherStyle style() const { return m_style; }

    // The view state, for the settings page and tests.
    bool isEditingLocation() const { return m_editingLocation; }
    std::optional<QString> inputError() const { return m_inputError; }
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *latitudeField() const { return m_latitude; }
    QLineEdit *longitudeField() const { return m_longitude; }
    QToolButton *refreshButton() const { return m_refresh; }
    QPushButton *locationButton() const { return m_locationButton; }
    QPushButton *useCoordinatesButton() const { return m_useCoordinates; }
    QPushButton *deviceLocationButton() const { return m_deviceLocation; }
    QPushButton *removeButton() const { return m_remove; }
    QWidget *editor() const { return m_editor; }
    QWidget *footer() const { return m_footer; }
    // Which status block shows: "conditions", "loading" or "waiting".
    QString statusBlock() const { return m_statusBlock; }
    // Every text the card shows now, in reading order (for tests and the control server).
    QStringList visibleTexts() const;
    bool isTicking() const { return m_tick.isActive(); }

    // The actions of the header, editor and footer, as their buttons run them.
    void toggleEditing();
    void saveManualLocation();
    void useDeviceLocation();
    void removeLocation();

    static constexpr Scheduler::Duration TickInterval{60'000};

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildHeader(QVBoxLayout *root);
    void buildEditor(QVBoxLayout *root);
    void buildFooter(QVBoxLayout *root);
    void refresh();
    void rebuildStatus();
    void placeStatus();
    QWidget *conditionsBlock(const QDateTime &now);
    QWidget *loadingBlock();
    QWidget *waitingBlock();
    QWidget *metric(const QString &title, const QString &value, const QString &symbol);
    void loadLocationFields();
    void updateTicking();
    void animateStyle();

    WeatherPanel &m_weather;
    WeatherStyle m_style;
    std::optional<double> m_motion;
    bool m_systemReduceMotion = false;
    const Clock &m_clock;
    Scheduler &m_scheduler;
    UrlOpener *m_opener;
    WeatherPalette m_palette;

    bool m_editingLocation = false;
    std::optional<QString> m_inputError;
    QString m_statusBlock;
    ScheduledTask m_tick;
    QPointer<QVariantAnimation> m_animation;
    FadeStill m_statusFade;

    LockLabel *m_title = nullptr;
    QToolButton *m_refresh = nullptr;
    QPushButton *m_locationButton = nullptr;
    QWidget *m_status = nullptr;
    QVBoxLayout *m_statusLayout = nullptr;
    QWidget *m_errorLine = nullptr;
    QLabel *m_errorText = nullptr;
    QWidget *m_editor = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_latitude = nullptr;
    QLineEdit *m_longitude = nullptr;
    QLabel *m_inputErrorLabel = nullptr;
    QPushButton *m_useCoordinates = nullptr;
    QPushButton *m_deviceLocation = nullptr;
    QWidget *m_footer = nullptr;
    QWidget *m_activity = nullptr;
    QLabel *m_activityText = nullptr;
    QPushButton *m_remove = nullptr;
};
