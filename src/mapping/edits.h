#pragma once

#include "database/record_kinds.h"
#include "database/value.h"

#include <QStringList>

namespace core {

// Hand edits of single data values. The DATA EDITS page is the window half.
class FrameEdits {
  public:
    static inline const QString& ID = records::DATA_EDITS;
    // The open machine and component type.
    static QString SYSTEM;
    static QString SUBSYSTEM;

    // The edit-enabled members of SUBSYSTEM, in the store order of its
    // CONFIG EDITS rows.
    static QStringList getEditDatas();
    // Candidate values per member: the text form of each addScript value of
    // a data pass of the machine, once each, in call order.
    static Dict candidateValues(const QString& machine);

    static void reset();
};

}  // namespace core
