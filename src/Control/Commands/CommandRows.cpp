#include "Control/Commands/CommandRows.h"

// The application's table is defined with the list of features, so the table's own unit needs
// none of them.
DevelopmentCommands::DevelopmentCommands(Store &store, Updater *updater)
{
    // Every feature's rows, in the order CommandRows.h lists them.
    CommandRows::addPanel(*this, store);
    CommandRows::addSettings(*this, store);
    CommandRows::addUpdates(*this, updater);
    CommandRows::addMedia(*this, store);
    CommandRows::addWeather(*this, store);
    CommandRows::addActivities(*this, store);
    CommandRows::addSystem(*this, store);
    CommandRows::addCalendar(*this, store);
}
