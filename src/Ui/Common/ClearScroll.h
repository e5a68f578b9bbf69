#pragma once

class QScrollArea;
class QWidget;

// Scroll views that lie on a surface drawn beneath them (the panel's material, a card, the
// window's own background) rather than on a field of their own.
class ClearScroll final
{
public:
    ClearScroll() = delete;

    // Hands content to scroll and leaves both the viewport and the content unfilled.
    // QScrollArea::setWidget() turns the content's fill on, and a filling, translucent content
    // would wipe the surface behind it to clear once shown, so the fill goes off afterwards.
    static void setContent(QScrollArea *scroll, QWidget *content);
};
