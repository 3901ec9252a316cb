#pragma once

#include "core/scripting/filled_text.h"
#include "core/store/value.h"

#include <QString>

namespace core {

// The fixed texts of generation scripts. The definition lists are read
// from the store when a block is built.
namespace generation {

QString projectDataBlock(const QString& machine);
QString constantsBlock();
// The fallback text of a library that could not be read or found.
QString missingLibrary(const QString& library);
QString libraryBanner(const QString& generator, const QString& library);
QString defaultsBlock();
QString settingsBlock(const QString& machine);
QString folderLines(const QString& root, const QString& inputs, const QString& outputs);
// The atto block and the lower-case names part, up to the wrapped genescript.
FilledText attoBlock(const QString& machine, const Value& attoRow, const Value& dataRow,
                     const Value& childRow);
QString lowercaseNames();
QString closingLine();

}  // namespace generation
}  // namespace core
