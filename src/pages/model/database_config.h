#pragma once

#include "database/record_kinds.h"
#include "database/value.h"

#include <QString>

namespace core {

// The definition lists and the two clean-ups every change of definitions is
// followed by. The ADD page is the window half of this class.
class FrameDatabaseConfig {
  public:
    static inline const QString& ID = records::ADD;
    static inline const QString& CONFIG_GLOBAL = records::CONFIG_GLOBAL;
    static inline const QString& CONFIG_SYSTEM = records::CONFIG_SYSTEM;
    static inline const QString& CONFIG_COMPONENT = records::CONFIG_COMPONENT;
    static inline const QString& CONFIG_DATA = records::CONFIG_DATA;
    static inline const QString& CONFIG_GENERATOR = records::CONFIG_GENERATOR;
    static inline const QStringList& CONFIG_LIST = records::DEFINITION_LISTS;

    // The list being edited: [ADD, list].
    static List ROOT;
    // The name of that list; decides what cleanConfigurationDatabase purges.
    static QString ITEM_SELECTED;

    // The names of one definition list, in the user's order.
    static QStringList definitionNames(const QString& list);

    // Rebuilds the NAVIGATION records, then redraws tree and menu bar.
    static void cleanConfigurationVisualization();
    // Purges records naming undefined machines, components or generators,
    // as ITEM_SELECTED says.
    static void cleanConfigurationDatabase();

    static void reset();
};

}  // namespace core
