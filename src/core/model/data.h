#pragma once

#include "core/store/record_kinds.h"
#include "core/store/value.h"

namespace core {

// The data of the attos: the default data dictionary and its markers. The
// data page is the window half of this class.
class FrameData {
  public:
    static inline const QString& ID = records::VIEWER_DATA;
    static inline const QString& DUMMY_TAG = records::DUMMY_TAG;
    static inline const QString& TO_MODIFY_TAG = records::TO_MODIFY_TAG;
    static inline const QString& NUM_GENERAL = records::NUM_GENERAL;
    static inline const QString& NUM_SYSTEM = records::NUM_SYSTEM;
    static inline const QString& NAME_SUBSYSTEM = records::NAME_SUBSYSTEM;
    static inline const QString& NUM_UNIT = records::NUM_UNIT;
    static inline const QString& NAME_NICKNAME = records::NAME_NICKNAME;
    static inline const QString& NUM_SUBUNIT = records::NUM_SUBUNIT;
    static inline const QString& DISPLAY = records::DISPLAY;

    // COMPONENT_ID, SUBSYSTEM_ID, then every data member in definition
    // order, all "NA".
    static Dict GetDummyDict();
};

}  // namespace core
