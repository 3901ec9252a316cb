/*
 * Fills the static record store with a small fixed project before each test and turns records back
 * into text for comparison. The base set-up runs first, then the level and project name, then the
 * records. Both helpers work on the one static Database, so kind() reads its state at the time of
 * the call.
 */
#pragma once

#include "core/store/database.h"
#include "core/store/value_literal.h"
#include "support/core_fixture.h"

// A project of two machines with one pump each, mapped data, a look and a
// machine setting: the records a manifest workbook carries.

inline void addRecord(std::initializer_list<core::Value> fields) {
    core::Database::add_tag_to_Database(core::Value::makeList(fields));
}

// The records of one kind in their text form.
inline std::string kind(const QString& k) {
    return core::writeLiteral(core::Value::makeList(core::Database::get_root_matrix({k})))
        .toStdString();
}

class Manifest : public CoreFixture {
  protected:
    void SetUp() override {
        CoreFixture::SetUp();
        core::Database::PASSWORD_ENABLE = 4;
        core::Database::PROJECT_FILE_NAME = "P";
        // M2 goes in before M1, so insertion order differs from name order.
        addRecord({"ADD", "MACHINE", "M2"});
        addRecord({"ADD", "MACHINE", "M1"});
        addRecord({"ADD", "COMPONENT", "PUMP"});
        addRecord({"ADD", "DATA", "SPEED"});
        addRecord({"ADD", "DATA", "NOTE"});
        addRecord({"ADD", "SETTINGS", "VOLTAGE"});
        addRecord({"VISUALIZATION", "PUMP",
                   core::Value::makeDict({{"TEXT", "SAMPLE"}, {"X", "10"}, {"NICKNAME", "NICK"}})});
        // X is a number here but the text "10" in the VISUALIZATION record.
        addRecord({"MACHINES", "M1", "PUMP", "A_01_NICK_01",
                   core::Value::makeDict({{"TEXT", "A-01 NICK-01"}, {"X", 55}})});
        addRecord({"MACHINES", "M2", "PUMP", "B_02_NICK_01",
                   core::Value::makeDict({{"TEXT", "B-02 NICK-01"}, {"X", 66}})});
        // The apostrophes belong to NOTE's value, which is stored as '=HYPERLINK("x")'.
        addRecord({"DEFAULT DATA", "PUMP", "TABLE",
                   core::Value::makeDict({{"SPEED", "1500"}, {"NOTE", "'=HYPERLINK(\"x\")'"}})});
        addRecord({"MACHINE SETTINGS", "M1", "VOLTAGE", "400"});
    }
    // Both P's repeat the PROJECT_FILE_NAME set in SetUp, so change them together.
    QString exported() const { return path("CORVANE/PROJECTS/P/P_MANIFEST.xlsx"); }
};
