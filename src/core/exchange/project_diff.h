#pragma once

#include "core/store/value.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace core {

// Reading project, engine and generator files for review, and comparing two
// of them by what their records mean. Nothing here touches the open store.

// The records of a project (.cvp), engine (.cve) or generator (.cvg) file,
// encoded or its plain copy, in the order the plain copy lists them. An
// encoded file is decrypted with the installation's key. Throws CommandError
// naming the file when it cannot be read.
List readRecordsOfFile(const QString& path);

// A record: a list whose first field, its kind, is a text.
bool isRecord(const Value& v);

// The records of a store, kind after kind, as the plain project copy lists them.
List storeRecords(const Value& store);

// One difference between two sets of records.
struct ProjectChange {
    enum class Change { Added, Removed, Changed, Moved };
    Change change = Change::Changed;
    // DEFINITIONS, ATTOS, LOOKS, SETTINGS, DATA EDITS, CONFIG EDITS, TABLES,
    // SCRIPTS or OTHER RECORDS, listed in that order.
    QString section;
    // What changed: MACHINE, COMPONENT, ATTO, SETTING, DATA EDIT, GENESCRIPT...
    QString kind;
    // Which one: machine, tag and member, or component and member, etc.
    QStringList key;
    // The values before and after as literals; absent for added and removed
    // things that have no value of their own.
    std::optional<QString> oldValue;
    std::optional<QString> newValue;
    // For scripts: the unified diff of the content, one line per entry.
    QStringList textDiff;
};

struct ProjectDiff {
    QList<ProjectChange> changes;
    bool equal() const { return changes.isEmpty(); }
};

// What changed from `before` to `after`, in a stable order: sections in the
// order above, then by kind and key. The derived records of mappings and of
// the navigation are not compared: a mapping makes them again.
ProjectDiff diffRecords(const List& before, const List& after);

// The difference as text lines grouped by section, or as a JSON document.
// Both are empty of changes exactly when the records are equal.
QByteArray diffText(const ProjectDiff& diff);
QByteArray diffJson(const ProjectDiff& diff);

// A unified diff of two texts' lines (hunks with `context` lines around each
// change, "@@ -a,b +c,d @@" headers); empty when the lines are equal.
QStringList unifiedLineDiff(const QStringList& before, const QStringList& after, int context = 3);

}  // namespace core
