/*
 * Builds a store in memory from the loop index alone, so equal arguments give equal stores and
 * timings of different runs stay comparable. Each pass adds one record to each of two lists, and
 * both records carry the same machine and tag. The finished lists are moved, not copied, into the
 * dictionary that is returned.
 */
#include "synthetic_store.h"

namespace bench {

core::Value syntheticStore(int attos, int members) {
    core::List machines;
    core::List data;
    machines.reserve(static_cast<std::size_t>(attos));
    data.reserve(static_cast<std::size_t>(attos));
    for (int i = 0; i < attos; ++i) {
        const QString machine = QStringLiteral("M%1").arg(i % 10);
        // For i = 123 the machine is M3 and the tag LINE4_25_PMPA_27. The moduli 7, 99 and 97
        // share no factor, so a tag repeats only after 67,221 attos. The manifest script in
        // undo_bench.cpp spells out the same formula, so both must change together.
        const QString tag = QStringLiteral("LINE%1_%2_PMPA_%3")
                                .arg(i % 7)
                                .arg(i % 99 + 1, 2, 10, QLatin1Char('0'))
                                .arg(i % 97 + 1, 2, 10, QLatin1Char('0'));
        machines.push_back(core::Value::makeList({"MACHINES", machine, "PUMP", tag,
                                                  core::Value::makeDict({{"TEXT", tag},
                                                                         {"COLOR", "gray60"},
                                                                         {"X", i % 1200},
                                                                         {"Y", i % 800},
                                                                         {"WIDTH", 12},
                                                                         {"HEIGHT", 2},
                                                                         {"FONT", 10},
                                                                         {"WRAPLENGHT", 0},
                                                                         {"LAYER", "0"},
                                                                         {"NICKNAME", "PMPA"}})}));
        core::Dict values;
        // Room for the members and the two ID entries set first.
        values.reserve(static_cast<std::size_t>(members) + 2);
        values.set("COMPONENT_ID", i % 100);
        values.set("SUBSYSTEM_ID", i % 7 + 1);
        for (int m = 0; m < members; ++m) {
            const QString key = QStringLiteral("MEMBER%1").arg(m, 2, 10, QLatin1Char('0'));
            // With 40 members, 26 are the short NA, 5 (0, 9, 18, 27, 36) hold text with a
            // non-ASCII sign, and 9 hold plain text that differs by atto and member.
            if (m % 3 != 0) {
                values.set(key, "NA");
            } else if (m % 9 == 0) {
                values.set(key, QStringLiteral("Pompe d'alimentation n°%1").arg(i));
            } else {
                values.set(key, QStringLiteral("value %1-%2").arg(i).arg(m));
            }
        }
        data.push_back(core::Value::makeList(
            {"VIEWER DATA", machine, "PUMP", tag, core::Value::makeDict(std::move(values))}));
    }
    return core::Value::makeDict({{"MACHINES", core::Value::makeList(std::move(machines))},
                                  {"VIEWER DATA", core::Value::makeList(std::move(data))}});
}

}  // namespace bench
