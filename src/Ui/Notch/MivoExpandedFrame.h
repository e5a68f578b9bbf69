#pragma once

#include "Ui/Notch/MivoPanelPresentation.h"

#include <QtWidgets/QWidget>

class MivoStore;
class MivoSystemIndicators;

// What the expanded panel shows: the surface of one section below the notch and, under it, a
// thin control row with the system indicators. Built for one section; the notch view builds a
// new frame when the section changes.
class MivoExpandedFrame final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MivoExpandedFrame)
public:
    // The store must outlive the frame. topInset: the notch's height, kept clear.
    MivoExpandedFrame(MivoStore &store, const MivoExpandedSectionIdentity &identity, double topInset,
                      QWidget *parent = nullptr);

    const MivoExpandedSectionIdentity &identity() const { return m_identity; }
    // The section's surface.
    QWidget *section() const { return m_section; }

    // The section's title and symbol, as the sections menu names them.
    static QString title(const MivoExpandedSection &section);
    static QString symbol(const MivoExpandedSection &section);

    static constexpr int HorizontalPadding = 16;
    static constexpr int ControlRowHeight = 22;

private:
    QWidget *makeSection(MivoStore &store);

    MivoExpandedSectionIdentity m_identity;
    QWidget *m_section = nullptr;
};
