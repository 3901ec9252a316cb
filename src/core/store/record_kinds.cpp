/*
 * Supplies fallback style records and checks a record's length before its fields are read by
 * position.
 */
#include "core/store/record_kinds.h"

namespace core::records {

List defaultFrameColors() {
    return {
        Value::makeList({FRAME_COLORS, CONFIG_A, "gray35", "Arial", 25}),
        Value::makeList({FRAME_COLORS, CONFIG_B, "gray46", "Arial", 13}),
        Value::makeList({FRAME_COLORS, CONFIG_C, "gray60", "Arial", 13}),
        Value::makeList({FRAME_COLORS, CONFIG_D, "gray90", "Arial", 13}),
    };
}

const List& requireFields(const Value& record, std::size_t count) {
    const List& fields = record.list();
    // An empty record has no first field to name its kind, so the message then carries an empty
    // kind.
    if (fields.size() != count) {
        const QString kind = fields.empty() ? QString() : fields.front().textOr();
        throw ValueError(QStringLiteral("a %1 record must have %2 fields, this one has %3")
                             .arg(kind)
                             .arg(count)
                             .arg(fields.size()));
    }
    // The reference points into the record's own list and must not outlive it.
    return fields;
}

}  // namespace core::records
