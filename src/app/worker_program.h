#pragma once

// Which program the workers of --jobs and of the window's GENERATE ALL run:
// $CORVANE_BATCH_PROGRAM when set (a test names it), this program when it is
// the batch program, else "corvane-batch" beside this program. Empty when
// none of these is an executable file. The programs hand it to the core,
// which never looks for a program itself.

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>

namespace app {

inline QString batchProgram() {
    const QString given = qEnvironmentVariable("CORVANE_BATCH_PROGRAM");
    const QString self = QCoreApplication::applicationFilePath();
    QString program;
    if (!given.isEmpty())
        program = given;
    else if (QFileInfo(self).fileName().startsWith(QLatin1String("corvane-batch")))
        program = self;
    else
        program = QCoreApplication::applicationDirPath() + QStringLiteral("/corvane-batch");
    const QFileInfo info(program);
    return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
}

}  // namespace app
