#pragma once

#include "core/store/value.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace core {

// What the checks read of the project, gathered once after the mapping.
// It reads the store without touching it: a kind the project lacks is read
// as empty and stays absent (reading through the store's own operations
// would create it, and the next save would write it).
struct ProjectView {
    QStringList machines;    // definition order
    QStringList components;  // definition order
    QStringList members;     // definition order
    QStringList settings;    // definition order
    QStringList generators;  // definition order
    QSet<QString> machineSet, componentSet, memberSet, generatorSet;
    // Generator -> "MACHINE" or "PROJECT" (MACHINE when not set).
    QHash<QString, QString> generatorType;
    // Machine -> tag -> component, from the machines' attos.
    QHash<QString, QHash<QString, QString>> attos;
    // Machine -> its tags in atto order.
    QHash<QString, QStringList> tagsOf;
    // Machine -> setting -> value: the last stored value, none when unset.
    QHash<QString, QHash<QString, Value>> settingValues;
    // The machines checked, and the mapped data rows (VIEWER DATA) of
    // those whose mapping finished, machine by machine in atto order.
    QStringList checked;
    List dataRows;

    static ProjectView read(const QStringList& checkedMachines, const QStringList& mappedMachines);

    // A kind's records, or an empty list when the store has no such kind.
    static const List& recordsOf(const QString& kind);
};

}  // namespace core
