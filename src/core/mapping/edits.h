#pragma once

#include "core/store/record_kinds.h"
#include "core/store/value.h"

#include <QStringList>

namespace core {

// Which data members of a component may be edited by hand. The CONFIG
// EDITS page is the window half of this class.
class FrameEditsConfig {
  public:
    static inline const QString& ID = records::CONFIG_EDITS;
    // The component shown and its rows: one per data member, the stored
    // record where there is one (the first in store order).
    static thread_local QString CURRENT_SUBSYSTEM;
    static thread_local List MATRIX;

    static void UpdateEditsMatrix(const QString& component);
    // Switches one row between "YES" and "NO"; a stored row changes at once.
    static void toggleRow(int row);
    // Stores the rows of CURRENT_SUBSYSTEM.
    static void storeRows();

};

// Hand edits of single data values. The DATA EDITS page is the window half.
class FrameEdits {
  public:
    static inline const QString& ID = records::DATA_EDITS;
    // The open machine and component type, and their rows: one per atto
    // and editable member, the stored record where there is one.
    static thread_local QString SYSTEM;
    static thread_local QString SUBSYSTEM;
    static thread_local List MATRIX;

    // The edit-enabled members of a component, in the store order of its
    // CONFIG EDITS rows.
    static QStringList getEditDatas(const QString& component);
    // Candidate values per member: the text form of each addScript value of
    // a data pass of the machine, once each, in call order.
    static Dict candidateValues(const QString& machine);

    // Builds the rows of one machine and component and stores them (opening
    // the page stores them already).
    static void openEdits(const QString& machine, const QString& component);
    // Sets the value of every row of the member, then stores.
    static void setMemberValue(const QString& member, const QString& value);
    // Sets the value of the rows with the tag and member of row `index`,
    // then stores.
    static void setValueLike(int index, const QString& value);
    // One value for the rows of an atto's member.
    struct EditValue {
        QString tag;
        QString member;
        QString value;
    };
    // Sets each value, in order, as setValueLike does for the rows with its
    // tag and member, then stores once (a script's loop of edits).
    static void setValues(const QList<EditValue>& values);
    // Regroups the rows by tag (each tag's rows in their order) and stores
    // them all.
    static void storeRows();

};

}  // namespace core
