#pragma once

#include "app/batch.h"
#include "core/files/configuration.h"
#include "core/files/generator.h"
#include "core/store/database.h"
#include "support/core_fixture.h"

#include <QDirIterator>
#include <QMap>

#include <sstream>
#include <string>

struct BatchRun {
    int code;
    std::string out;
    std::string err;
};

class Batch : public CoreFixture {
  protected:
    BatchRun run(const QStringList& args, const std::string& input = {}) {
        std::istringstream in(input);
        std::ostringstream out, err;
        const int code = app::runBatch(args, in, out, err);
        return {code, out.str(), err.str()};
    }

    // The same run at an access level: a code of that level is set up and
    // given in a code file (level 5 needs none).
    BatchRun runAt(int level, QStringList args) {
        if (level < 5) {
            const QString code = QStringLiteral("code of level %1").arg(level);
            if (!core::Configuration::codeMatches(level, core::Database::filterConstantName(code)))
                core::Configuration::setCode(level, code);
            const QString file = path(QStringLiteral("level%1.txt").arg(level));
            writeAll(file, code.toUtf8());
            args = QStringList{"--code-file", file} + args;
        }
        return run(args);
    }

    // Every file under a folder with its bytes.
    static QMap<QString, QByteArray> snapshot(const QString& folder) {
        QMap<QString, QByteArray> files;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            files.insert(f, readAll(f));
        }
        return files;
    }

    // The plain copy of an encoded project file, which level 0 opens: saved
    // at level 1 into a workspace of its own.
    QString plainCopy(const QString& file, const QString& project) {
        const QString ws = path("plain");
        EXPECT_EQ(runAt(1, {"--workspace", ws, "save", file}).code, app::kExitOk);
        return ws + "/CORVANE/PROJECTS/" + project + "/" + project + "_DUMMY.cvp";
    }

    // A project file made in this workspace, then the workspace forgotten.
    QString makeProject(const QString& name, const char* version = "V03") {
        const QByteArray literal =
            QStringLiteral(
                "{'CONFIGURATION': [['CONFIGURATION', 'COMPATIBILITY', '%1'], "
                "['CONFIGURATION', 'FILE_NAME', '%2']], 'ADD': [['ADD', 'MACHINE', 'M1']]}")
                .arg(version, name)
                .toUtf8();
        const QString file = path("in/" + name + ".cvp");
        writeAll(file, core::Generator::encodeBytes(literal));
        return file;
    }
};
