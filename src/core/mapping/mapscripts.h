#pragma once

#include "core/store/record_kinds.h"
#include "core/store/value.h"

#include <QStringList>

namespace core {

// Default-value tables and the table scripts compiled from them. The
// DEFAULT DATA page is the window half of this class.
class FrameMapscripts {
  public:
    static inline const QString& ID = records::DEFAULT_DATA;
    static inline const QString& SCRIPT_TYPE_DEFAULT = records::SCRIPT_TYPE_DEFAULT;
    static inline const QString& SCRIPT_TYPE_TABLE = records::SCRIPT_TYPE_TABLE;
    static inline const QString& SCRIPT_TYPE_AI = records::SCRIPT_TYPE_AI;
    static inline const QStringList& SCRIPT_TYPES = records::SCRIPT_TYPES;
    static constexpr int TEXT_AREA_SIZE = 60;

    // Normalises every component's default-value table to the current data
    // members and regenerates its table script.
    static void UpdateAllScriptTableDicts();

    // The text a table script starts with: the names a default-value
    // expression can use.
    static QString tableScriptHeader(const QStringList& components);
    // One guarded assignment of a default value.
    static QString assignmentAttempt(const QString& component, const QString& member,
                                     const QString& value);

    // The clipboard lists of the page: names for default-value expressions
    // and names for the ALL script.
    static QStringList getOptionsListForTable();
    static QStringList getOptionsList();

    // Stores the text of the ALL script.
    static void saveAllScript(const QString& text);
    // Stores a component's default-value table (member -> expression text).
    static void saveTable(const QString& component, Dict table);
};

}  // namespace core
