#pragma once

#include "core/store/record_kinds.h"
#include "core/store/value.h"

#include <QStringList>

namespace core {

// Whether each generator makes files per machine or for the project. The
// CONFIG GENERATORS page is the window half of this class.
class FrameGeneratorProjectConfig {
  public:
    static inline const QString& ID = records::CONFIG_GENERATORS;
    static inline const QString MODIFY = QStringLiteral("MODIFY");
    static inline const QString& PROJECT = records::GENERATOR_TYPE_PROJECT;
    static inline const QString& MACHINE = records::GENERATOR_TYPE_MACHINE;
    // [CONFIG GENERATORS, generator, type] per defined generator.
    static thread_local List MATRIX;

    // One row per generator in definition order, "MACHINE" unless a stored
    // row (the stored record itself) says otherwise.
    static void UpdateDefaults();
    // The generators of one type, in table order (refreshes the table).
    static QStringList generatorsOfType(const QString& type);
    // Switches one row between MACHINE and PROJECT; a stored row changes at once.
    static void toggleType(int row);
    // Stores the table.
    static void storeTypes();

};

}  // namespace core
