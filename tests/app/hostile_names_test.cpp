// Names that would be code if pasted into a run text, through every way a
// name enters a project and every command that runs scripts.
#include "core/store/script_names.h"
#include "core/store/value_literal.h"
#include "support/batch_fixture.h"

#include <gtest/gtest.h>

namespace {

class HostileNames : public Batch {
  protected:
    QString marker() const { return path("PWNED"); }

    // Names that run code, end a line, are keywords or are read by the
    // language as another name.
    QStringList names() const {
        const QString touch = QStringLiteral("open(%1, 'w')").arg(core::literalText(marker()));
        return {
            "X=0;" + touch + "#",
            "X\n" + touch,
            "__import__('os').system('touch ' + " + core::literalText(marker()) + ")",
            "None",
            "lambda",
            "1X",
            QString::fromUtf8("ＰＵＭＰ"),
            QString::fromUtf8("X²"),
            "",
        };
    }

    static QString record(const QString& list, const QString& name) {
        return core::literalText(core::Value::makeList({"ADD", list, name}));
    }

    // A project with a machine, an atto, a member, a setting and both kinds
    // of generator, plus `extra` definition records.
    QString project(const QString& file, const QStringList& extra) {
        QString add =
            "['ADD', 'MACHINE', 'M1'], ['ADD', 'COMPONENT', 'PUMP'], ['ADD', 'DATA', 'SPEED'], "
            "['ADD', 'SETTINGS', 'VOLTAGE'], ['ADD', 'GENERATOR', 'G'], ['ADD', 'GENERATOR', "
            "'PG']";
        for (const QString& r : extra)
            add += ", " + r;
        const QString literal =
            "{'CONFIGURATION': [['CONFIGURATION', 'COMPATIBILITY', 'V03'], ['CONFIGURATION', "
            "'FILE_NAME', 'Plant']], 'ADD': [" +
            add +
            "], 'MACHINES': [['MACHINES', 'M1', 'PUMP', 'A_01_P_01', {}]], "
            "'CONFIG GENERATORS': [['CONFIG GENERATORS', 'PG', 'PROJECT']], "
            "'GENESCRIPTS': [['GENESCRIPTS', 'G', 'PUMP', 'pass']]}";
        writeAll(file, core::Generator::encodeBytes(literal.toUtf8()));
        return file;
    }

    // Every command that runs scripts (or writes names into them), with a
    // level that opens it.
    struct Runner {
        int level;
        QStringList args;
    };
    static QList<Runner> runners(const QString& file) {
        return {
            {1, {"map", file, "--type", "DATA TABLE"}},
            {5, {"generate", file, "--generator", "G"}},
            {5, {"generate-project", file, "--generator", "PG"}},
            {1, {"explain", file, "--machine", "M1", "--tag", "A_01_P_01"}},
            {1, {"manifest-export", file}},
            {1, {"update-methods", file, "--generator", "G"}},
        };
    }
};

}  // namespace

TEST_F(HostileNames, AProjectHoldingThemOpensButNoRunStarts) {
    const QString ws = path("ws");
    auto refusedBy = [&](const Runner& r, const QString& list, const QString& name) {
        const BatchRun ran = runAt(r.level, QStringList{"--workspace", ws} + r.args);
        EXPECT_EQ(ran.code, app::kExitFailed) << r.args.join(' ').toStdString();
        const std::string says = "RUN REFUSED - RENAME FIRST: " + list.toStdString() + " 2 " +
                                 core::quotedName(name).toStdString();
        EXPECT_NE(ran.err.find(says), std::string::npos) << ran.err;
        EXPECT_FALSE(QFile::exists(marker())) << "a name ran as code";
    };
    for (const QString list : {"COMPONENT", "DATA", "SETTINGS"}) {
        for (const QString& name : names()) {
            SCOPED_TRACE((list + " " + name).toStdString());
            const QString file = project(path("in/Plant.cvp"), {record(list, name)});
            // Saving keeps the name: nothing of the project is lost.
            const BatchRun saved = run({"--workspace", ws, "save", file});
            EXPECT_EQ(saved.code, app::kExitOk) << saved.err;
            EXPECT_NE(saved.err.find("RENAME BEFORE ANY RUN: " + list.toStdString() + " 2 " +
                                     core::quotedName(name).toStdString()),
                      std::string::npos)
                << saved.err;
            EXPECT_TRUE(core::Generator::decodeBytes(
                            readAll(ws + "/CORVANE/PROJECTS/Plant/Plant_PROJECT.cvp"))
                            .contains(core::writeLiteral(core::Value(name))));
            // Every name by one command; the first by every command.
            const QList<Runner> all = runners(file);
            for (const Runner& r : name == names().front() ? all : all.mid(1, 1))
                refusedBy(r, list, name);
        }
    }

    // The same project without them runs every command.
    const QString clean = project(path("in/Clean.cvp"), {});
    for (const Runner& r : runners(clean)) {
        const BatchRun ran = runAt(r.level, QStringList{"--workspace", ws} + r.args);
        EXPECT_EQ(ran.code, app::kExitOk) << r.args.join(' ').toStdString() << ran.err;
    }
}

TEST_F(HostileNames, EngineAndGeneratorFilesHoldingThemAreRefusedWhole) {
    const QString file = project(path("in/Plant.cvp"), {});
    const QString ws = path("ws");
    for (const QString& name : names()) {
        SCOPED_TRACE(name.toStdString());
        const QString engine = path("in/Plant_ENGINE_V03.cve");
        writeAll(engine, core::Generator::encodeBytes(
                             ("['CONFIGURATION', 'FILE_TYPE', 'FILE_TYPE_ENGINE']\n"
                              "['CONFIGURATION', 'COMPATIBILITY', 'V03']\n"
                              "['ADD', 'COMPONENT', 'VALVE']\n" +
                              record("DATA", name) + "\n")
                                 .toUtf8()));
        const QString generator = path("in/GENERATOR_V03_H.cvg");
        writeAll(generator, core::Generator::encodeBytes(
                                ("['CONFIGURATION', 'FILE_TYPE', 'FILE_TYPE_GENERATOR']\n"
                                 "['CONFIGURATION', 'COMPATIBILITY', 'V03']\n" +
                                 record("SETTINGS", name) + "\n['ADD', 'GENERATOR', 'H']\n")
                                    .toUtf8()));
        const auto before = snapshot(ws);
        const BatchRun e = runAt(2, {"--workspace", ws, "engine-import", file, engine, "--save"});
        EXPECT_EQ(e.code, app::kExitFailed);
        EXPECT_NE(e.err.find("ENGINE FILE REFUSED: Plant_ENGINE_V03.cve: record 4: DATA " +
                             core::quotedName(name).toStdString()),
                  std::string::npos)
            << e.err;
        const BatchRun g =
            runAt(2, {"--workspace", ws, "generator-import", file, generator, "--save"});
        EXPECT_EQ(g.code, app::kExitFailed);
        EXPECT_NE(g.err.find("GENERATOR FILE REFUSED: GENERATOR_V03_H.cvg: record 3: SETTINGS " +
                             core::quotedName(name).toStdString()),
                  std::string::npos)
            << g.err;
        EXPECT_EQ(snapshot(ws), before) << "nothing saved";
    }
}
