/*
 * Keeps a project's records in step with its definition lists of global settings, machines,
 * components and generators. An edit runs from selectList, which sets ROOT, to saveEditedList,
 * which stores the records under it. cleanConfigurationDatabase then purges records that name
 * something no longer defined, and cleanConfigurationVisualization rebuilds the navigation entries
 * from the lists. Saving starts neither clean-up and neither clean-up starts the other, so the
 * caller has to run them. ROOT and ITEM_SELECTED carry the current choice between calls, once per
 * thread.
 */
#include "core/model/database_config.h"
#include "core/store/levels.h"
#include "core/store/state_fields.h"

#include "core/log/notifier.h"
#include "core/store/database.h"
#include "core/store/script_names.h"
#include "core/store/value_literal.h"

#include <algorithm>
#include <functional>
#include <set>

namespace core {

using namespace records;

thread_local List FrameDatabaseConfig::ROOT;
CORVANE_STATE_FIELD(FrameDatabaseConfig::ROOT, RunTravel::Records);
thread_local QString FrameDatabaseConfig::ITEM_SELECTED;
CORVANE_STATE_FIELD(FrameDatabaseConfig::ITEM_SELECTED, RunTravel::Copied);

// The 2 is the same field index from which saveEditedList reads a name. Duplicate names are passed
// on as they come.
QStringList FrameDatabaseConfig::definitionNames(const QString& list) {
    QStringList names;
    for (const Value& v : Database::get_root_list({ADD, list}, 2))
        names.push_back(plainText(v));
    return names;
}

namespace {

// Sorts a copy, so the user's order in the store stays as it is.
QStringList sortedNames(const QString& list) {
    QStringList names = FrameDatabaseConfig::definitionNames(list);
    std::sort(names.begin(), names.end(), Database::textLess);
    return names;
}

Value nav(const QString& page, const QString& key1, const QString& key2) {
    return Value::makeList({NAVIGATION, page, key1, key2});
}

// False also for a record that is too short or holds something other than text at the index, so a
// purge drops such records too.
bool fieldIn(const Value& record, std::size_t index, const QStringList& names) {
    const List& fields = record.list();
    return index < fields.size() && fields[index].isText() && names.contains(fields[index].text());
}

// Rewrites a kind with the records the test keeps, in their order.
void keepOnly(const QString& kind, const std::function<bool(const Value&)>& keep) {
    List kept;
    for (const Value& r : Database::get_root_matrix({kind})) {
        if (keep(r))
            kept.push_back(r);
    }
    Database::replace_root_matrix({kind}, kept);
}

// Of the kept records, only the first for each key survives.
std::function<bool(const Value&)> firstPer(std::function<QString(const Value&)> key) {
    // std::function may copy its target, so the set sits behind a shared pointer and the copies
    // share one memory of the keys seen. insert().second is true only for a new key: keys x, y, x
    // give true, true, false. The test has state and must be asked once per record.
    auto seen = std::make_shared<std::set<QString>>();
    return [seen, key = std::move(key)](const Value& r) { return seen->insert(key(r)).second; };
}

void cleanSubsystem(const QStringList& components) {
    QStringList componentsOrAll = components;
    componentsOrAll.push_back(ALL);
    QStringList genescriptTargets = components;
    genescriptTargets << SCRIPT_START << SCRIPT_END;

    keepOnly(CONFIG_EDITS, [&](const Value& r) { return fieldIn(r, 1, components); });
    for (const QString& kind : {MACHINES, VIEWER_CHILDS, VIEWER_DATA}) {
        keepOnly(kind, [&](const Value& r) { return fieldIn(r, 2, components); });
    }
    {
        auto first = firstPer([](const Value& r) {
            // Fields 1 and 2 together form the key; a missing field 2 counts as an empty Value.
            return literalText(
                Value::makeList({r.list()[1], r.list().size() > 2 ? r.list()[2] : Value()}));
        });
        // fieldIn has to stand before first: it proves that field 1 exists, and a record it
        // rejects does not use up its key.
        keepOnly(DEFAULT_DATA,
                 [&](const Value& r) { return fieldIn(r, 1, componentsOrAll) && first(r); });
    }
    {
        auto first = firstPer([](const Value& r) { return r.list()[1].text(); });
        // The same order matters here, as the key reads field 1 as text without a check of its
        // own.
        keepOnly(VISUALIZATION,
                 [&](const Value& r) { return fieldIn(r, 1, components) && first(r); });
    }
    keepOnly(DATA_EDITS, [&](const Value& r) { return fieldIn(r, 2, components); });
    // Records for the start and end scripts stay even when no component is left.
    keepOnly(GENESCRIPTS, [&](const Value& r) { return fieldIn(r, 2, genescriptTargets); });
}

}  // namespace

void FrameDatabaseConfig::cleanConfigurationVisualization() {
    // Read before the kind is emptied, because keepStoredRecords needs the old records further
    // down.
    const List previous = Database::get_root_matrix({NAVIGATION});
    Database::replace_root_matrix({NAVIGATION}, {});
    const QStringList machines = sortedNames(CONFIG_SYSTEM);
    const QStringList components = sortedNames(CONFIG_COMPONENT);
    const QStringList generators = sortedNames(CONFIG_GENERATOR);

    QStringList editEnabled;
    for (const Value& r : Database::get_root_matrix({CONFIG_EDITS})) {
        const List& f = r.list();
        if (f.size() > 3 && f[3] == Value(EDIT_YES) && f[1].isText())
            editEnabled.push_back(f[1].text());
    }

    List entries;
    for (const QString& c : components) {
        for (const QString& key : FEATURE_KEYS) {
            if (key != FEATURE_TEXT)
                entries.push_back(nav(VISUALIZATION, c, key));
        }
    }
    for (const QString& m : machines) {
        for (const QString& c : components)
            entries.push_back(nav(MACHINES, m, c));
    }
    // Without components the ALL target alone would still give rows, so the block is skipped. Two
    // components and three script types would give (2 + 1) * 3 = 9 entries.
    if (!components.isEmpty()) {
        QStringList targets = components;
        targets.push_back(ALL);
        for (const QString& t : targets) {
            for (const QString& type : SCRIPT_TYPES)
                entries.push_back(nav(DEFAULT_DATA, t, type));
        }
    }
    for (const QString& m : machines) {
        for (const QString& c : components) {
            if (editEnabled.contains(c))
                entries.push_back(nav(DATA_EDITS, m, c));
        }
    }
    for (const QString& kind : {VIEWER_CHILDS, VIEWER_DATA}) {
        for (const QString& m : machines) {
            for (const QString& c : components)
                entries.push_back(nav(kind, m, c));
        }
    }
    for (const QString& g : generators) {
        // Unlike the default data above, a generator gets its start and end entries even without
        // components.
        QStringList targets = components;
        targets << SCRIPT_START << SCRIPT_END;
        for (const QString& t : targets)
            entries.push_back(nav(GENESCRIPTS, g, t));
    }
    // Entries that stay are the records they were.
    Database::replace_root_matrix({NAVIGATION},
                                  Database::keepStoredRecords(previous, std::move(entries)));
    Notifier::instance().rebuildTree();
    Notifier::instance().rebuildMenu();
}

void FrameDatabaseConfig::saveEditedList(const List& records) {
    // The MACHINE list is open at every level, GENERATOR at 1, the others at 2.
    const QString list = ROOT.size() > 1 ? plainText(ROOT[1]) : QString();
    Database::requireLevel(list == CONFIG_SYSTEM      ? levels::ADD_MACHINE
                           : list == CONFIG_GENERATOR ? levels::ADD_GENERATOR
                                                      : levels::ADD_DEFINITIONS);
    // New names must be names scripts can use; names already stored may stay
    // (a project that holds some opens, and the user deletes them here).
    if (isScriptNameList(list)) {
        // Compared with the list as it was before this save, so a renamed entry counts as new.
        const QStringList stored = definitionNames(list);
        for (const Value& r : records) {
            const Value& name = Database::fieldsOf(r, 3)[2];
            if (!stored.contains(plainText(name)) && (!name.isText() || !isScriptName(name.text())))
                requireScriptName(plainText(name), list);
        }
    }
    Database::replace_root_matrix(ROOT, records);
}

void FrameDatabaseConfig::selectList(const QString& list) {
    ROOT = {ADD, list};
    ITEM_SELECTED = list;
}

void FrameDatabaseConfig::cleanEveryDefinitionList() {
    // ITEM_SELECTED ends up as CONFIG_GENERATOR, the last list in this order.
    for (const QString& list : {CONFIG_GLOBAL, CONFIG_COMPONENT, CONFIG_SYSTEM, CONFIG_GENERATOR})
        cleanConfigurationDatabase(list);
}

void FrameDatabaseConfig::cleanConfigurationDatabase(const QString& list) {
    ITEM_SELECTED = list;
    // The names come from the store, so an edited list must be saved before its purge.
    const QStringList machines = definitionNames(CONFIG_SYSTEM);
    const QStringList components = definitionNames(CONFIG_COMPONENT);
    const QStringList generators = definitionNames(CONFIG_GENERATOR);
    if (list == CONFIG_COMPONENT) {
        cleanSubsystem(components);
    } else if (list == CONFIG_SYSTEM) {
        // In these kinds the machine is field 1, while the component purge tests field 2 or, for
        // some kinds, field 1.
        for (const QString& kind :
             {MACHINES, VIEWER_CHILDS, VIEWER_DATA, DATA_EDITS, MACHINE_SETTINGS}) {
            keepOnly(kind, [&](const Value& r) { return fieldIn(r, 1, machines); });
        }
    } else if (list == CONFIG_GENERATOR) {
        for (const QString& kind : {GENESCRIPTS, LIBRARY, CONFIG_GENERATORS}) {
            keepOnly(kind, [&](const Value& r) { return fieldIn(r, 1, generators); });
        }
    }
}

}  // namespace core
