/*
 * Registers the rows that move the panel, pick a tab, handle compact activities and preview a HUD.
 * Each row passes its checked value, if it has one, to a Store operation through a captured
 * reference, so the store must outlive the table. Where the store answers with false or a message,
 * the row turns that into a rejected refusal, which is status 409.
 */
#include "Control/Commands/CommandRows.h"
#include "Store/Store.h"

void CommandRows::addPanel(DevelopmentCommands &table, Store &store)
{
    table.add(QStringLiteral("expand"), [&store] { store.expand(); });
    table.add(QStringLiteral("collapse"), [&store] { store.collapse(); });
    table.add(QStringLiteral("toggle"), [&store] { store.toggleExpanded(); });
    table.add(QStringLiteral("selectTab"), &DevelopmentCommands::tab, [&store](Tab tab) -> Refusal {
        // An unknown tab name has already ended in the check with 400, so a false here concerns a
        // valid tab.
        if (!store.selectTab(tab, true))
            return ControlError::rejected(DevelopmentCommands::disabledTabText());
        return std::nullopt;
    });

    table.add(QStringLiteral("compact.open"), [&store] { store.openCompactActivity(); });
    // Both echo the token the state gave the item; a token that no longer names it is stale.
    table.add(QStringLiteral("compact.dismiss"), &DevelopmentCommands::compactTarget,
              [&store](const QString &target) -> Refusal {
                  if (!store.dismissCompactActivity(target))
                      return ControlError::rejected(DevelopmentCommands::staleTargetText());
                  return std::nullopt;
              });
    table.add(QStringLiteral("compact.restore"), &DevelopmentCommands::compactTarget,
              [&store](const QString &target) -> Refusal {
                  if (!store.restoreCompactActivity(target))
                      return ControlError::rejected(DevelopmentCommands::staleTargetText());
                  return std::nullopt;
              });

    table.add(QStringLiteral("hud.preview"), &DevelopmentCommands::hudKind, [&store](HUDKind kind) -> Refusal {
        // The optional carries the error text, so a value means refusal and nullopt means success.
        if (const std::optional<QString> message = store.previewHUD(kind))
            return ControlError::rejected(*message);
        return std::nullopt;
    });
}
