#pragma once

#include "Ui/Notch/MivoNotchShape.h"

#include <QtCore/QSizeF>
#include <QtWidgets/QWidget>

#include <optional>

class MivoCompactHUD;
class MivoStore;

// The root view of one notch panel. It fills its window with the panel's black body, shaped
// around the notch cut-out, and shows the HUD on screen in the collapsed panel. The panel
// controller sizes the window from desiredSize(); the view fills whatever size it is given.
class NotchView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotchView)
public:
    // cutout: the display's hardware notch in points (zero without one); none takes the size
    // the store measured. The store must outlive the view.
    NotchView(MivoStore &store, std::optional<QSizeF> cutout, QWidget *parent = nullptr);
    ~NotchView() override;

    const std::optional<QSizeF> &cutout() const { return m_cutout; }

    // The notch the content keeps clear: the physical size (or the store's measured one)
    // resolved against the preferences, so a simulated notch counts.
    static QSizeF presentationCutout(const MivoStore &store, std::optional<QSizeF> physical);
    // The size the panel needs for what the store shows now, or for the given expansion.
    // Not rounded; the panel aligns its frame to device pixels.
    static QSizeF desiredSize(const MivoStore &store, std::optional<QSizeF> cutout, std::optional<bool> expanded);
    // The outline of the panel body: the corner-radius preference (at least 24 while expanded),
    // floating when there is no cut-out to hang from.
    MivoNotchShape surfaceShape() const;

    // The HUD view while one shows in the collapsed panel; null otherwise.
    MivoCompactHUD *compactHUD() const;

    // Space left and right of the compact HUD.
    static constexpr double HUDPadding = 18;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void placeHUD();

    MivoStore &m_store;
    std::optional<QSizeF> m_cutout;
    MivoCompactHUD *m_hud = nullptr;
};
