#include "core/run_world.h"

#include "core/exchange/excell.h"
#include "core/files/generator.h"
#include "core/generation/generator_config.h"
#include "core/generation/generator_engine.h"
#include "core/log/frame_logs.h"
#include "core/mapping/automapping.h"
#include "core/mapping/edits.h"
#include "core/model/database_config.h"
#include "core/model/globals.h"
#include "core/store/database.h"
#include "core/store/store_journal.h"

#include <optional>
#include <unordered_map>
#include <vector>

namespace core {

namespace {

using Chosen = QHash<const void*, Value>;

// One kind's records: the run's, where each record the window holds
// unchanged is the window's object. Null when the whole list is unchanged.
std::optional<List> mergeRecords(const List& live, const List& run, Chosen& chosen) {
    std::vector<bool> used(live.size(), false);
    std::unordered_multimap<std::size_t, std::size_t> byHash;
    bool indexed = false;
    bool same = live.size() == run.size();
    List merged;
    merged.reserve(run.size());
    for (std::size_t i = 0; i < run.size(); ++i) {
        const Value& record = run[i];
        std::optional<std::size_t> match;
        if (i < live.size() && !used[i] && identical(live[i], record)) {
            match = i;
        } else {
            same = false;
            if (!indexed) {
                for (std::size_t k = 0; k < live.size(); ++k) {
                    if (!used[k])
                        byHash.emplace(identityHash(live[k]), k);
                }
                indexed = true;
            }
            auto [from, to] = byHash.equal_range(identityHash(record));
            for (auto it = from; it != to; ++it) {
                if (!used[it->second] && identical(live[it->second], record)) {
                    match = it->second;
                    byHash.erase(it);
                    break;
                }
            }
        }
        if (match) {
            used[*match] = true;
            if (record.isList())
                chosen.insert(&record.list(), live[*match]);
            merged.push_back(live[*match]);
        } else {
            merged.push_back(record);
        }
    }
    if (same)
        return std::nullopt;
    return merged;
}

Value mergeStore(const Value& live, const Value& run, Chosen& chosen, bool& changed) {
    if (!live.isDict() || !run.isDict()) {
        changed = true;
        return run;
    }
    const Dict& liveKinds = live.dict();
    const Dict& runKinds = run.dict();
    bool same = liveKinds.size() == runKinds.size();
    Dict out;
    out.reserve(runKinds.size());
    auto liveAt = liveKinds.begin();
    for (const auto& [kind, records] : runKinds) {
        if (same && (liveAt == liveKinds.end() || liveAt->first != kind))
            same = false;
        if (liveAt != liveKinds.end())
            ++liveAt;
        const Value* liveRecords = liveKinds.find(kind);
        if (!liveRecords || !liveRecords->isList() || !records.isList()) {
            same = false;
            out.set(kind, records);
            continue;
        }
        std::optional<List> merged = mergeRecords(liveRecords->list(), records.list(), chosen);
        if (merged) {
            same = false;
            out.set(kind, Value::makeList(std::move(*merged)));
        } else {
            for (std::size_t i = 0; i < records.list().size(); ++i) {
                if (records.list()[i].isList())
                    chosen.insert(&records.list()[i].list(), liveRecords->list()[i]);
            }
            out.set(kind, *liveRecords);
        }
    }
    if (same)
        return live;
    changed = true;
    return Value::makeDict(std::move(out));
}

// Rows that held the run's records hold what replaced them.
void remap(List& rows, const Chosen& chosen) {
    for (Value& row : rows) {
        if (!row.isList())
            continue;
        const auto at = chosen.constFind(&row.list());
        if (at != chosen.constEnd())
            row = *at;
    }
}

}  // namespace

RunWorld RunWorld::capture() {
    Database::StoreCopy store = Database::copyStore();
    RunWorld w;
    w.tags = std::move(store.tags);
    w.tagsTemp = std::move(store.tagsTemp);
    w.logText = FrameLogs::LOG_TEXT;
    w.checkPoint = FrameLogs::CHECK_POINT;
    w.errorFound = FrameLogs::ERROR_FOUND;
    w.textExec = FrameLogs::TEXT_EXEC;
    // Implicitly shared: the copy detaches when the run writes it.
    w.provenance = Provenance::takeState();
    Provenance::setState(w.provenance);
    w.globalsMatrix = Database::inCopy(FrameGlobals::MATRIX, store);
    w.generatorTypesMatrix = Database::inCopy(FrameGeneratorProjectConfig::MATRIX, store);
    w.editsConfigSubsystem = FrameEditsConfig::CURRENT_SUBSYSTEM;
    w.editsConfigMatrix = Database::inCopy(FrameEditsConfig::MATRIX, store);
    w.editsSystem = FrameEdits::SYSTEM;
    w.editsSubsystem = FrameEdits::SUBSYSTEM;
    w.editsMatrix = Database::inCopy(FrameEdits::MATRIX, store);
    w.definitionRoot = Database::inCopy(FrameDatabaseConfig::ROOT, store);
    w.definitionItem = FrameDatabaseConfig::ITEM_SELECTED;
    w.mappingScript = FrameAutomapping::EXEC_SCRIPT;
    w.defaultScripts = Database::inCopy(FrameAutomapping::MATRIX_OF_DEFAULT_SCRIPTS, store);
    w.logsEnable = FrameAutomapping::LOGS_ENABLE;
    w.generationScript = FrameGenerator::EXEC_SCRIPT;
    w.projectGenerationScript = FrameGenerator::GENERATOR_PROJECT_EXEC;
    w.lastPath = Generator::LAST_PATH;
    w.workbookName = Excell::FILE_NAME;
    w.workbookFolder = Excell::FOLDER_PATH_OUTPUTS;
    w.workbookDated = Excell::ADD_DATE;
    w.titleRotation = Excell::TITLE_ROATATION;
    return w;
}

RunWorld RunWorld::take() {
    RunWorld w;
    w.tags = std::exchange(Database::list_of_tags, Value::makeDict());
    w.tagsTemp = std::exchange(Database::list_of_tags_temp, Value::makeDict());
    w.logText = std::move(FrameLogs::LOG_TEXT);
    w.checkPoint = std::move(FrameLogs::CHECK_POINT);
    w.errorFound = FrameLogs::ERROR_FOUND;
    w.textExec = std::move(FrameLogs::TEXT_EXEC);
    w.provenance = Provenance::takeState();
    w.globalsMatrix = std::move(FrameGlobals::MATRIX);
    w.generatorTypesMatrix = std::move(FrameGeneratorProjectConfig::MATRIX);
    w.editsConfigSubsystem = std::move(FrameEditsConfig::CURRENT_SUBSYSTEM);
    w.editsConfigMatrix = std::move(FrameEditsConfig::MATRIX);
    w.editsSystem = std::move(FrameEdits::SYSTEM);
    w.editsSubsystem = std::move(FrameEdits::SUBSYSTEM);
    w.editsMatrix = std::move(FrameEdits::MATRIX);
    w.definitionRoot = std::move(FrameDatabaseConfig::ROOT);
    w.definitionItem = std::move(FrameDatabaseConfig::ITEM_SELECTED);
    w.mappingScript = std::move(FrameAutomapping::EXEC_SCRIPT);
    w.defaultScripts = std::move(FrameAutomapping::MATRIX_OF_DEFAULT_SCRIPTS);
    w.logsEnable = FrameAutomapping::LOGS_ENABLE;
    w.generationScript = std::move(FrameGenerator::EXEC_SCRIPT);
    w.projectGenerationScript = std::move(FrameGenerator::GENERATOR_PROJECT_EXEC);
    w.lastPath = std::move(Generator::LAST_PATH);
    w.workbookName = std::move(Excell::FILE_NAME);
    w.workbookFolder = std::move(Excell::FOLDER_PATH_OUTPUTS);
    w.workbookDated = Excell::ADD_DATE;
    w.titleRotation = Excell::TITLE_ROATATION;
    return w;
}

void RunWorld::install() && {
    Database::list_of_tags = std::move(tags);
    Database::list_of_tags_temp = std::move(tagsTemp);
    std::move(*this).installLog();
    Provenance::setState(std::move(provenance));
    FrameGlobals::MATRIX = std::move(globalsMatrix);
    FrameGeneratorProjectConfig::MATRIX = std::move(generatorTypesMatrix);
    FrameEditsConfig::CURRENT_SUBSYSTEM = std::move(editsConfigSubsystem);
    FrameEditsConfig::MATRIX = std::move(editsConfigMatrix);
    FrameEdits::SYSTEM = std::move(editsSystem);
    FrameEdits::SUBSYSTEM = std::move(editsSubsystem);
    FrameEdits::MATRIX = std::move(editsMatrix);
    FrameDatabaseConfig::ROOT = std::move(definitionRoot);
    FrameDatabaseConfig::ITEM_SELECTED = std::move(definitionItem);
    FrameAutomapping::EXEC_SCRIPT = std::move(mappingScript);
    FrameAutomapping::MATRIX_OF_DEFAULT_SCRIPTS = std::move(defaultScripts);
    FrameAutomapping::LOGS_ENABLE = logsEnable;
    FrameGenerator::EXEC_SCRIPT = std::move(generationScript);
    FrameGenerator::GENERATOR_PROJECT_EXEC = std::move(projectGenerationScript);
    Generator::LAST_PATH = std::move(lastPath);
    Excell::FILE_NAME = std::move(workbookName);
    Excell::FOLDER_PATH_OUTPUTS = std::move(workbookFolder);
    Excell::ADD_DATE = workbookDated;
    Excell::TITLE_ROATATION = titleRotation;
}

bool RunWorld::commit() && {
    Chosen chosen;
    bool changed = false;
    tags = mergeStore(Database::list_of_tags, tags, chosen, changed);
    // The window's history keeps the kinds the run replaced as they were.
    StoreJournal::storeWillBeReplaced(tags);
    for (List* rows : {&globalsMatrix, &generatorTypesMatrix, &editsConfigMatrix, &editsMatrix,
                       &definitionRoot, &defaultScripts})
        remap(*rows, chosen);
    std::move(*this).install();
    return changed;
}

void RunWorld::installLog() && {
    FrameLogs::LOG_TEXT = std::move(logText);
    FrameLogs::CHECK_POINT = std::move(checkPoint);
    FrameLogs::ERROR_FOUND = errorFound;
    FrameLogs::TEXT_EXEC = std::move(textExec);
}

}  // namespace core
