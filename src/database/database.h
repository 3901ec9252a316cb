#pragma once

#include "database/record_kinds.h"
#include "database/value.h"

#include <QString>

namespace core {

// The tag store: every record of the project, grouped by record kind in the
// order each kind was first touched. Records are shared, never copied: a
// record handed out is the stored object.
class Database {
  public:
    // How the program names itself in its title and in written files.
    static inline const QString SOFTWARE_NAME = QStringLiteral("CORVANE");
    static inline const QString VERSION = QStringLiteral(" V.03.08");
    static inline const QString COSTUMER_PREDESCRIPTION = QString();
    static inline const QString COSTUMER_DESCRIPTION = QStringLiteral(" BY HALVERD");
    static QString windowTitle() {
        return COSTUMER_PREDESCRIPTION + SOFTWARE_NAME + VERSION + COSTUMER_DESCRIPTION;
    }

    static inline const QString& CONFIGURATION = records::CONFIGURATION;
    static inline const QString& CONFIG_FILE_NAME = records::CONFIG_FILE_NAME;
    static inline const QString& CONFIG_FILE_TYPE = records::CONFIG_FILE_TYPE;
    static inline const QString& CONFIG_FILE_TYPE_PROJECT = records::CONFIG_FILE_TYPE_PROJECT;
    static inline const QString& CONFIG_FILE_TYPE_ENGINE = records::CONFIG_FILE_TYPE_ENGINE;
    static inline const QString& CONFIG_FILE_TYPE_GENERATOR = records::CONFIG_FILE_TYPE_GENERATOR;
    static inline const QString& CONFIG_COMPATIBILITY = records::CONFIG_COMPATIBILITY;
    static inline const QString& VERSION_COMPATIBILITY = records::VERSION_COMPATIBILITY;

    // kind -> list of records; a dictionary value whose values are lists.
    static Value list_of_tags;
    // Filled while a project file is read, then taken over as the store.
    static Value list_of_tags_temp;

    // Records under the root are replaced: the given matrix first, then the
    // kind's other records in their order.
    static void replace_root_matrix(const List& root, const List& tag_matrix);
    // The stored records under the root, in store order.
    static List get_root_matrix(const List& root);
    // Field `index` of each record under the root; a record without that
    // field throws ValueIndexError.
    static List get_root_list(const List& root, std::size_t index);
    static void add_tag_to_Database(const Value& tag);
    static void add_tag_to_Database_temp(const Value& tag);

    // The normal form of every name a user types: from the first letter on,
    // letters, digits, numerics and "_" only, fully upper-cased.
    static QString filterConstantName(const QString& input_string);

    // True when the record has at least the root's length and begins with
    // the root's elements.
    static bool isUnderRoot(const Value& record, const List& root);

    // The kind's list in the given store, created at the end when unknown.
    static List& kindList(Value& store, const QString& kind);

    // Back to the state at program start.
    static void reset();
};

}  // namespace core
