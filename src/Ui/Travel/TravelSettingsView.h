#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include <optional>

class Clock;
class LinkButton;
class SettingsToggle;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TravelPanel;
class UrlOpener;

// The time-to-leave section of the settings: the alerts switch, travel mode, arrival buffer, the
// fixed origin (typed coordinates or one device fix), the route estimate, the status and the last
// error. It keeps no setting of its own: every control shows the published value and each change
// is one call to the panel, so a refused change springs back. Its
// only state is the text of the two coordinate fields and their validation message.
class TravelSettingsView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TravelSettingsView)
public:
    // The panel and clock must outlive the view, and so must the opener of the map data's
    // attribution link (null: the link opens nothing).
    TravelSettingsView(TravelPanel &travel, const Clock &clock, UrlOpener *opener = nullptr, QWidget *parent = nullptr);
    ~TravelSettingsView() override;

    // The controls, for the settings window's tests.
    SettingsToggle *alertsToggle() const { return m_toggle; }
    QComboBox *modePicker() const { return m_mode; }
    QToolButton *bufferDown() const { return m_bufferDown; }
    QToolButton *bufferUp() const { return m_bufferUp; }
    QLineEdit *latitudeField() const { return m_latitude; }
    QLineEdit *longitudeField() const { return m_longitude; }
    QPushButton *useCoordinatesButton() const { return m_useCoordinates; }
    QPushButton *deviceLocationButton() const { return m_deviceLocation; }
    QPushButton *headerForgetButton() const { return m_headerForget; }
    QPushButton *savedOriginForgetButton() const { return m_savedForget; }
    // The map data's attribution beside the estimate; null when its service asks for none.
    LinkButton *attributionLink() const { return m_attribution; }
    std::optional<QString> inputError() const { return m_inputError; }
    // Every text shown now, in reading order.
    QStringList visibleTexts() const;

    // The actions, as the controls run them.
    void configure(std::optional<bool> enabled, std::optional<QString> mode, std::optional<double> buffer);
    void loadOriginFields();
    void saveOrigin();
    void forgetOrigin();
    void useDeviceLocation();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void build();
    QWidget *buildOriginEditor(QWidget *parent);
    QWidget *buildEstimate(QWidget *parent);
    void refresh();
    void applyPalette();
    bool estimateIsFresh() const;
    void followOrigin();

    TravelPanel &m_travel;
    const Clock &m_clock;
    std::optional<QString> m_inputError;
    std::optional<double> m_shownLatitude;
    std::optional<double> m_shownLongitude;

    SettingsToggle *m_toggle = nullptr;
    QList<QLabel *> m_secondary;
    QList<QLabel *> m_orange;
    QWidget *m_settingsRows = nullptr;
    QComboBox *m_mode = nullptr;
    QLabel *m_bufferValue = nullptr;
    QToolButton *m_bufferDown = nullptr;
    QToolButton *m_bufferUp = nullptr;
    QLabel *m_originSource = nullptr;
    QPushButton *m_headerForget = nullptr;
    QLineEdit *m_latitude = nullptr;
    QLineEdit *m_longitude = nullptr;
    QPushButton *m_useCoordinates = nullptr;
    QPushButton *m_deviceLocation = nullptr;
    QLabel *m_inputErrorLabel = nullptr;
    QWidget *m_checking = nullptr;
    QWidget *m_estimate = nullptr;
    QLabel *m_estimateTitle = nullptr;
    QLabel *m_estimateDestination = nullptr;
    QLabel *m_estimateTravel = nullptr;
    QLabel *m_estimateLeave = nullptr;
    QLabel *m_estimateBy = nullptr;
    LinkButton *m_attribution = nullptr;
    UrlOpener *m_opener = nullptr;
    QWidget *m_savedOrigin = nullptr;
    QPushButton *m_savedForget = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_error = nullptr;
};
