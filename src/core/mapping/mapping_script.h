#pragma once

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

// Where the ALL scripts stand in the assembled script: the line (from 1) of
// each one's check point, and its text.
struct AllScriptPlace {
    long long firstLine;
    QString text;
};

// The one script a data pass runs: name constants, the component list, an
// atto block per table script and atto, then the ALL scripts (their places
// go to `allScripts` when given).
QString assembleMappingScript(const MappingScriptInput& in,
                              std::vector<AllScriptPlace>* allScripts = nullptr);

}  // namespace core
