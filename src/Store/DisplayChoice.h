#pragma once

#include "Models/DisplayError.h"
#include "Models/DisplaySelection.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <optional>

class PreferenceHolder;
struct Platform;

// Which displays carry the panel: publishes the outcome of the display choice as last resolved,
// and takes a new choice from the user once it is checked against the displays present now. The
// store's preferences say what was chosen; this keeps the outcome in step with them and with the
// displays that come and go. Main thread only.
class DisplayChoice final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DisplayChoice)
public:
    // Reads and writes the preferences and the error line through `holder`; asks the displays of
    // `platform` (none on a host without them); `save` saves the preferences as the store does
    // and says whether they were kept. `holder` and `platform` must outlive the choice.
    DisplayChoice(PreferenceHolder &holder, const Platform &platform, std::function<bool()> save,
                  QObject *parent = nullptr);

    // Published.
    const DisplaySelection &selection() const { return m_selection; }
    // Publishes a newly resolved display choice when it differs from the one published.
    void update(const DisplaySelection &selection);
    // Resolves the preferences' choice against the displays present now.
    void refresh();
    // Stores and saves a display choice: "all", "builtIn", "main" or the UUID of a display that
    // can be chosen now (any letter case). None on success; the error is also in the error line.
    std::optional<DisplayError> choose(const QString &choice);

    static QString saveFailedText();

Q_SIGNALS:
    void objectWillChange();
    void displaySelectionChanged(const DisplaySelection &displaySelection);

private:
    PreferenceHolder &m_holder;
    const Platform &m_platform;
    std::function<bool()> m_save;
    DisplaySelection m_selection;
};
