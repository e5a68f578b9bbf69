#pragma once

#include "Ui/Notch/NotchContentPieces.h"

#include <QtCore/QRect>
#include <QtCore/QSizeF>

#include <functional>
#include <optional>

class CompactRowBuilder;
class ExpandedFrame;
class Store;
class NotchPresentation;
class QWidget;

// Builds the notch panel's content for a mode, as a piece ready to fade in: the expanded frame,
// or a compact button whose click opens the panel and whose actions dismiss or restore an
// activity. It also brings existing content up to date with the store.
//
// Main thread only; it lives inside the view the content belongs to.
class NotchContentFactory final
{
public:
    // What the view does for content it shows.
    struct Hooks
    {
        // The expanded frame's sections changed.
        std::function<void()> sectionsChanged;
        // A piece's still asks for an area (view coordinates) to be drawn again.
        std::function<void(const QRect &)> repaint;
    };

    NotchContentFactory(QWidget &view, Store &store, std::optional<QSizeF> cutout,
                        const NotchPresentation &presentation, CompactRowBuilder &rows, Hooks hooks);

    NotchContentPieces::Piece make(const PanelMode &mode);
    // Brings a piece's content up to date with the store.
    void update(NotchContentPieces::Piece &piece);
    void updateExpandedFrame(ExpandedFrame &frame);
    // How many pieces of content were built.
    quint64 builds() const { return m_builds; }

private:
    bool openFrom(const CompactMode &mode);

    QWidget &m_view;
    Store &m_store;
    std::optional<QSizeF> m_cutout;
    const NotchPresentation &m_presentation;
    CompactRowBuilder &m_rows;
    Hooks m_hooks;
    quint64 m_builds = 0;
};
