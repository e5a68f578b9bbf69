#pragma once

class QHBoxLayout;
class QLayout;
class QVBoxLayout;
class QWidget;

// Rows of a view that is rebuilt while the program runs. A rebuild may start inside a row's own
// signal (a button's click that publishes a new state at once), so the old rows cannot be
// deleted on the spot: the running signal would return into a deleted widget.
class LayoutRows final
{
public:
    LayoutRows() = delete;

    // Takes every item from `first` on out of the layout at once: widgets are hidden, leave
    // their parent and are deleted on a later turn of the event loop; nested layouts are
    // emptied the same way and deleted with the spacers.
    static void clear(QLayout *layout, int first = 0);

    // A row or a column without margins, its items `spacing` apart; the column becomes `owner`'s
    // layout when one is given.
    static QHBoxLayout *row(int spacing);
    static QVBoxLayout *column(int spacing, QWidget *owner = nullptr);
};
