#pragma once

#include "core/store/record_kinds.h"
#include "core/store/value.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace core {

// The four parts of a component tag: area_unit_nickname_subunit.
struct TagParts {
    QString area;
    QString unit;
    QString nickname;
    QString subunit;
};

// The attos of the machines: component tags and the atto key set. The
// MACHINES page is the window half of this class.
class FrameAttos {
  public:
    static inline const QString& ID = records::MACHINES;
    static inline const QString& TAG = records::TAG;

    // The look of an atto whose component has none stored yet.
    static Dict defaultLook();

    // The eight keys of the atto key set, each mapped to itself, in order.
    static Dict DummyAttoDict();

    // The parts of a tag split at "_"; consumers rely on exactly four, so
    // anything else gives none.
    static std::optional<TagParts> splitTag(const QString& tag);
    // "<area>-<unit> <nickname>-<subunit>".
    static QString displayName(const TagParts& parts);

    // The tag an ADD on `prefix` ("<area>_<unit>_<nickname>") creates: the
    // lowest subunit from 1 that no tag of the machine uses yet, written
    // with at least two digits. None when it would not have four parts.
    static std::optional<QString> newTagForPrefix(const QString& prefix,
                                                  const QStringList& machineTags);

    // Stores a component's look as a new VISUALIZATION record (the first
    // visit of a component without one keeps its random nickname for good).
    static void rememberLook(const QString& component, const Dict& look);
    // Replaces the look of a component (the VISUALIZATION page's change).
    static void storeLook(const QString& component, const Dict& look);
    // Stores the attos of a machine: the first record of each tag, sorted
    // by tag. Returns what was stored.
    static List storeAttos(const QString& machine, const List& attos);
};

}  // namespace core
