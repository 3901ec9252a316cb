/*
 * Keeps the project's check rules as a record in the store's CHECK kind and reads them back. Reads
 * look the kind up directly, so asking for rules does not create it, while changes go through
 * Database::replace_root_matrix, which also informs the journal and a running trace. Where several
 * rules records exist, the first one counts.
 */
#include "core/store/check_rules.h"

#include "core/store/database.h"
#include "core/store/record_kinds.h"
#include "core/store/value_literal.h"

namespace core {

using namespace records;

namespace {

// The kind's records, or null while the store has no such kind.
List* existingRecords() {
    Value* kind = Database::list_of_tags.dict().find(CHECK);
    return kind && kind->isList() ? &kind->list() : nullptr;
}

bool isRulesRecord(const Value& record) {
    return record.isList() && record.list().size() >= CHECK_FIELDS &&
           record.list()[1] == Value(CHECK_RULES);
}

}  // namespace

QString CheckRules::text() {
    if (const List* stored = existingRecords()) {
        for (const Value& record : *stored) {
            if (isRulesRecord(record))
                return plainText(record.list()[2]);
        }
    }
    return {};
}

void CheckRules::store(const QString& text) {
    if (text.trimmed().isEmpty()) {
        if (!existingRecords())
            return;
        // An empty matrix only takes records out; the kind itself stays, perhaps empty, so the
        // next line can dereference it and drop it when nothing else is left.
        Database::replace_root_matrix({CHECK, CHECK_RULES}, {});
        if (existingRecords()->empty())
            Database::list_of_tags.dict().remove(CHECK);
        return;
    }
    Database::replace_root_matrix({CHECK, CHECK_RULES},
                                  {Value::makeList({CHECK, CHECK_RULES, text})});
}

List CheckRules::records() {
    List out;
    if (const List* stored = existingRecords()) {
        for (const Value& record : *stored) {
            if (isRulesRecord(record)) {
                out.push_back(record);
                break;
            }
        }
    }
    return out;
}

void CheckRules::keepFirst() {
    List* stored = existingRecords();
    if (!stored)
        return;
    List kept;
    bool rulesKept = false;
    for (const Value& record : *stored) {
        if (isRulesRecord(record)) {
            if (rulesKept)
                continue;
            rulesKept = true;
        }
        kept.push_back(record);
    }
    // Rooted at the kind alone, so the filtered list replaces the old CHECK records in one step
    // and in their old order.
    Database::replace_root_matrix({CHECK}, kept);
}

}  // namespace core
