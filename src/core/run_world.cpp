/*
 * Carries a thread's store and state fields as one bundle, so a run can work on its own copy and
 * hand the result back. capture copies the state and take moves it out; install, commit or
 * installLog then spends the bundle, so these need an rvalue. The fields vector runs parallel to
 * StateFields::all(), index for index. commit also merges the run's store with the live one before
 * installing it.
 */
#include "core/run_world.h"

#include "core/store/database.h"
#include "core/store/state_fields.h"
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
    // Each live record is given out at most once, so a surplus duplicate in the run stays the
    // run's own object.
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
            // The index is built at the first record out of place, so an unchanged list never pays
            // for it. With live [a, b, c] and run [a, c], a matches at index 0, b differs from c,
            // and c is found by hash at live index 2.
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
                // A match by position can use up a record that is still in the index, and equal
                // hashes do not prove equality, so both are tested.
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

// Only ever sets changed to true, so the caller starts it at false. A kind added, removed or moved
// counts as a change, yet kinds with unchanged records keep the live list.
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

}  // namespace

RunWorld RunWorld::capture() {
    // The copy comes first because each field's capture is given it; its tags are moved out only
    // after the last field is done.
    Database::StoreCopy store = Database::copyStore();
    RunWorld w;
    const std::vector<StateField*>& table = StateFields::all();
    w.fields.reserve(table.size());
    for (const StateField* field : table) {
        // A field that stays gets an empty entry, which keeps the indices in line with the table.
        w.fields.push_back(field->travel() == RunTravel::Stays ? std::any()
                                                               : field->capture(store));
    }
    w.tags = std::move(store.tags);
    w.tagsTemp = std::move(store.tagsTemp);
    return w;
}

RunWorld RunWorld::take() {
    RunWorld w;
    w.tags = std::exchange(Database::list_of_tags, Value::makeDict());
    w.tagsTemp = std::exchange(Database::list_of_tags_temp, Value::makeDict());
    const std::vector<StateField*>& table = StateFields::all();
    w.fields.reserve(table.size());
    for (StateField* field : table)
        w.fields.push_back(field->travel() == RunTravel::Stays ? std::any() : field->take());
    return w;
}

void RunWorld::install() && {
    Database::list_of_tags = std::move(tags);
    Database::list_of_tags_temp = std::move(tagsTemp);
    const std::vector<StateField*>& table = StateFields::all();
    for (std::size_t i = 0; i < table.size() && i < fields.size(); ++i) {
        if (table[i]->travel() != RunTravel::Stays)
            table[i]->install(std::move(fields[i]));
    }
}

bool RunWorld::commit() && {
    Chosen chosen;
    bool changed = false;
    // Only tags is merged and counted in changed; tagsTemp is replaced whole by install.
    tags = mergeStore(Database::list_of_tags, tags, chosen, changed);
    // The window's history keeps the kinds the run replaced as they were.
    StoreJournal::storeWillBeReplaced(tags);
    // Needs chosen as filled by the merge, and must come before install, which moves the fields
    // out.
    const std::vector<StateField*>& table = StateFields::all();
    for (std::size_t i = 0; i < table.size() && i < fields.size(); ++i) {
        if (table[i]->travel() == RunTravel::Records)
            table[i]->remap(fields[i], chosen);
    }
    std::move(*this).install();
    return changed;
}

// The bundle's store and other fields are not handed over; the calling thread keeps its own.
void RunWorld::installLog() && {
    const std::vector<StateField*>& table = StateFields::all();
    for (std::size_t i = 0; i < table.size() && i < fields.size(); ++i) {
        if (table[i]->travel() == RunTravel::Log)
            table[i]->install(std::move(fields[i]));
    }
}

}  // namespace core
