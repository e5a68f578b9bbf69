#pragma once

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QPalette>

class QLabel;
class QPushButton;
class QString;
class QWidget;

// The look the settings window, its pages and the onboarding share: the desktop's own light or
// dark palette with the user's accent as the tint, and the desktop text styles.
class SettingsStyle final
{
public:
    enum class TextStyle { caption, callout, body, headline, title3, title2 };

    SettingsStyle() = delete;

    // Makes accent the tint of root and everything under it: the highlight, link and accent-like
    // roles of the palette root inherits from the desktop. Call again when the accent changes.
    static void tint(QWidget *root, const QColor &accent);
    // The tint in force for a widget.
    static QColor accent(const QWidget *widget);

    // A button in the prominent bordered style: filled with the tint, white title.
    static QPushButton *prominentButton(const QString &title, QWidget *parent = nullptr);

    static QFont font(TextStyle style);
    // Text in the secondary colour follows the palette (light or dark) through this role.
    static constexpr QPalette::ColorRole SecondaryRole = QPalette::PlaceholderText;
    // A plain-text label in a text style; secondary labels take the secondary colour.
    static QLabel *label(const QString &text, TextStyle style, bool secondary = false, QWidget *parent = nullptr);
    // A label like the one above that wraps at words and is never cut short.
    static QLabel *wrappingLabel(const QString &text, TextStyle style, bool secondary = false,
                                 QWidget *parent = nullptr);

    // The platform's orange, a shade deeper on a light window so that it keeps its contrast.
    static QColor orange(const QPalette &palette);
    // The fill of a grouped form's rows and the hairline between them.
    static QColor groupFill(const QPalette &palette);
    static QColor separator(const QPalette &palette);
};
