#pragma once

#include "core/store/record_kinds.h"
#include "core/store/value.h"

namespace core {

// Machine settings: one value per machine and setting. The settings page
// is the window half of this class.
class FrameGlobals {
  public:
    static inline const QString& ID = records::MACHINE_SETTINGS;
    // The settings table as last built.
    static thread_local List MATRIX;

    // One row per machine and setting (definition orders); a row stored
    // already is the stored record itself (the last one in store order).
    static void UpdateGlobalMatrix();
    // The setting -> value dictionary of one machine, from MATRIX.
    static Dict settingsOf(const QString& machine);
    // Sets the value of the setting on every machine; stored rows change at
    // once, the others with storeSettings.
    static void setSettingForAll(const QString& setting, const QString& value);
    // Sets the value of one row and stores the table.
    static void setSettingAt(int row, const QString& value);
    // Stores the whole table as the MACHINE SETTINGS records.
    static void storeSettings();

};

}  // namespace core
