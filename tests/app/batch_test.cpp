#include "app/batch.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

struct BatchRun {
    int code;
    std::string out;
    std::string err;
};

BatchRun run(const QStringList& args) {
    std::ostringstream out, err;
    std::istringstream in;
    const int code = app::runBatch(args, in, out, err);
    return {code, out.str(), err.str()};
}

}  // namespace

TEST(Batch, HelpAndVersion) {
    const BatchRun help = run({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("Usage: corvane-batch"), std::string::npos);

    const BatchRun version = run({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, "corvane-batch CORVANE V.03.08\n");
}

TEST(Batch, UnknownCommandOrNoneIsAUsageError) {
    const BatchRun none = run({});
    EXPECT_EQ(none.code, 2);
    EXPECT_NE(none.err.find("Usage:"), std::string::npos);

    const BatchRun unknown = run({"frobnicate"});
    EXPECT_EQ(unknown.code, 2);
    EXPECT_NE(unknown.err.find("unknown command 'frobnicate'"), std::string::npos);
}
