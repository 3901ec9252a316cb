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

// What a manifest import would change. The workbook pins every value it
// holds as a data edit; a value changes only where the cell differs from
// what the atto has now: its data edit, else its value in `mapped` (records
// of kind VIEWER DATA; those of attos that `before` lacks do not count).
struct ManifestChanges {
    // Data values that change (DATA VALUE: the value now -> the cell; added
    // where the atto has none yet), data edits that go (DATA EDIT removed:
    // the mapping's value comes back), and the attos, machines, settings
    // and anything else that differs, in the sections' order.
    ProjectDiff changes;
    // The data edits of cells equal to the atto's value now, in store order:
    // stored, but no value changes.
    List pinned;
};
ManifestChanges manifestChanges(const List& before, const List& after, const List& mapped);
// "30 VALUES PINNED AS DATA EDITS, UNCHANGED"
QString pinnedLine(qsizetype count);
// The changes as diffText or diffJson gives them, then the count of the
// pinned values, and with `listPinned` the pinned values themselves.
QByteArray manifestChangesText(const ManifestChanges& changes, bool listPinned);
QByteArray manifestChangesJson(const ManifestChanges& changes, bool listPinned);

// A unified diff of two texts' lines (hunks with `context` lines around each
// change, "@@ -a,b +c,d @@" headers); empty when the lines are equal.
QStringList unifiedLineDiff(const QStringList& before, const QStringList& after, int context = 3);

}  // namespace core
