// What a script can keep or change does not outlive its run: a host
// function kept past its run refuses to run, and a run state copied for a
// background run commits with the window's own records where unchanged.
#include "core/run_world.h"
#include "core/scripting/python_host.h"
#include "core/store/database.h"
#include "core/store/value_literal.h"
#include "support/core_fixture.h"

#include <thread>

using core::Database;
using core::PythonHost;
using core::Value;

namespace {

class RunSafety : public CoreFixture {};

}  // namespace

TEST_F(RunSafety, AHostFunctionKeptPastItsRunRaisesInsteadOfReachingTheHost) {
    int calls = 0;
    const core::HostFunctions functions{
        {"addScript", [&calls](const core::List&, const core::Dict&) {
             ++calls;
             return Value();
         }}};
    EXPECT_FALSE(
        PythonHost::run("import sys\nsys.kept = addScript\naddScript(1)", functions).escaped);
    EXPECT_EQ(calls, 1);
    const core::ScriptEscape later = PythonHost::run("import sys\nsys.kept(2)");
    EXPECT_TRUE(later.escaped);
    EXPECT_TRUE(later.errorRepr.contains("addScript() belongs to a run that has ended"))
        << later.errorRepr.toStdString();
    EXPECT_EQ(calls, 1);
    PythonHost::run("import sys\ndel sys.kept");
}

TEST_F(RunSafety, ACommittedRunKeepsTheRecordsItLeftAsTheyWere) {
    Database::add_tag_to_Database(Value::makeList({"ADD", "MACHINE", "M1"}));
    Database::add_tag_to_Database(Value::makeList({"ADD", "MACHINE", "M2"}));
    Database::add_tag_to_Database(Value::makeList({"MACHINE SETTINGS", "M1", "V", "400"}));
    const Value kept = Database::get_root_matrix({"ADD", "MACHINE", "M2"}).front();
    const Value changed = Database::get_root_matrix({"MACHINE SETTINGS"}).front();

    // The run works on its copy, on a thread of its own.
    core::RunWorld world = core::RunWorld::capture();
    bool copied = true;
    std::thread([&] {
        std::move(world).install();
        copied = !Database::get_root_matrix({"ADD", "MACHINE", "M2"}).front().sameObject(kept);
        Database::get_root_matrix({"MACHINE SETTINGS"}).front().list()[3] = Value("230");
        Database::add_tag_to_Database(Value::makeList({"ADD", "MACHINE", "M0"}));
        world = core::RunWorld::take();
    }).join();
    EXPECT_TRUE(copied);
    // Meanwhile the window's store is as it was.
    EXPECT_EQ(core::writeLiteral(changed), "['MACHINE SETTINGS', 'M1', 'V', '400']");

    EXPECT_TRUE(std::move(world).commit());
    EXPECT_EQ(core::writeLiteral(Database::list_of_tags),
              "{'ADD': [['ADD', 'MACHINE', 'M1'], ['ADD', 'MACHINE', 'M2'], "
              "['ADD', 'MACHINE', 'M0']], 'MACHINE SETTINGS': [['MACHINE SETTINGS', 'M1', 'V', "
              "'230']]}");
    // What the window held of the unchanged records is still in the store.
    EXPECT_TRUE(Database::get_root_matrix({"ADD", "MACHINE", "M2"}).front().sameObject(kept));
    EXPECT_FALSE(Database::get_root_matrix({"MACHINE SETTINGS"}).front().sameObject(changed));

    // A run that changes nothing leaves the very store the window holds.
    const Value store = Database::list_of_tags;
    core::RunWorld idle = core::RunWorld::capture();
    std::thread([&] {
        std::move(idle).install();
        idle = core::RunWorld::take();
    }).join();
    EXPECT_FALSE(std::move(idle).commit());
    EXPECT_TRUE(Database::list_of_tags.sameObject(store));
}
