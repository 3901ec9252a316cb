#pragma once

#include "core/store/record_kinds.h"
#include "core/store/value.h"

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
    static thread_local List ROOT;
    // The list last chosen on the ADD page or last purged; the access-level
    // change purges for it again.
    static thread_local QString ITEM_SELECTED;

    // The names of one definition list, in the user's order.
    static QStringList definitionNames(const QString& list);

    // Rebuilds the NAVIGATION records, then redraws tree and menu bar.
    static void cleanConfigurationVisualization();
    // Stores the records as the list being edited, at ROOT (the ADD page's SAVE).
    static void saveEditedList(const List& records);
    // The ADD page's list: sets ROOT and ITEM_SELECTED.
    static void selectList(const QString& list);
    // Purges records naming undefined machines, components or generators,
    // as the list says (nothing for an empty or other list), and remembers
    // the list in ITEM_SELECTED.
    static void cleanConfigurationDatabase(const QString& list);
    // The purge of every definition list in turn, as imports run it.
    static void cleanEveryDefinitionList();

};

}  // namespace core
