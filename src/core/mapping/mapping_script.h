#pragma once

#include "core/scripting/run_text.h"
#include "core/store/value.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace core {

// What the mapping script of one machine is assembled from.
struct MappingScriptInput {
    QString machine;
    QStringList components;   // definition order
    Dict defaultData;         // keys of the default data dictionary
    Value componentList;      // component -> tags of the machine
    const List* dataRows;     // new VIEWER DATA rows, atto order
    const List* childRows;    // VIEWER CHILDS rows of the machine, store order
    const List* defaultRows;  // every DEFAULT DATA row, store order
};

// The one script a data pass runs: name constants, the component list, an
// atto block per table script and atto, then the ALL scripts, each atto
// block and ALL script a section of its own. The ALL scripts' texts go to
// `allScripts` when given: they are the last sections, in this order.
RunText assembleMappingScript(const MappingScriptInput& in, QStringList* allScripts = nullptr);

}  // namespace core
