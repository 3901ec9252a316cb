#pragma once

#include "database/record_kinds.h"
#include "database/value.h"

namespace core {

// Machine settings: one value per machine and setting. The settings page
// is the window half of this class.
class FrameGlobals {
  public:
    static inline const QString& ID = records::MACHINE_SETTINGS;
    // The settings table as last built.
    static List MATRIX;

    // One row per machine and setting (definition orders); a row stored
    // already is the stored record itself (the last one in store order).
    static void UpdateGlobalMatrix();
    // The setting -> value dictionary of one machine, from MATRIX.
    static Dict settingsOf(const QString& machine);

    static void reset() { MATRIX.clear(); }
};

}  // namespace core
