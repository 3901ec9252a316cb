#pragma once

#include "core/store/record_kinds.h"
#include "core/store/value.h"

#include <QStringList>

namespace core {

// Genescripts and the methods of the configuration library they call. The
// GENESCRIPTS page is the window half of this class.
class FrameGeneratorScripts {
  public:
    static inline const QString& ID = records::GENESCRIPTS;
    static inline const QString& SCRIPT_START = records::SCRIPT_START;
    static inline const QString& SCRIPT_END = records::SCRIPT_END;

    // "add" + the component in Pascal case: MOTOR_DRIVE gives addMotorDrive.
    static QString methodName(const QString& component);
    // The names a genescript of the component passes on, in order.
    static QStringList parameterNames(const QString& component);

    // Brings the library method, then the genescript's call line, in step
    // with the current definitions.
    static void UpdateMethod(const QString& generator, const QString& component);
    // Every component type, then INITIALIZE and FINALIZE.
    static void UpdateAllMethods(const QString& generator);
    // The text of a genescript that has no record yet.
    static QString getheader(const QString& component);
    // The clipboard list, each entry with one blank on either side.
    static QStringList getOptionsList();
    // The stored text of a genescript, or its default.
    static QString scriptText(const QString& generator, const QString& component);
    // Stores the text of a genescript.
    static void saveScript(const QString& generator, const QString& component, const QString& text);
};

}  // namespace core
