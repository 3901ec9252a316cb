// The worker side of --jobs: one process of a run spread over several. It
// opens the project as the parent did, then generates or maps each machine
// it is handed and answers with everything the machine left behind, for the
// parent to put in place in the run's order.
#include "app/batch.h"
#include "app/batch/jobs.h"
#include "core/files/generator.h"
#include "core/generation/generator_engine.h"
#include "core/log/frame_logs.h"
#include "core/mapping/automapping.h"
#include "core/mapping/mapscripts.h"
#include "core/scripting/python_host.h"
#include "core/store/command_error.h"
#include "core/store/database.h"
#include "core/store/script_names.h"
#include "core/store/value_literal.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <istream>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace app::batch {

namespace {

// What the worker's scripts print goes into a file of its own per stream,
// read back for each machine; the answers go out on the standard output
// the parent gave.
class Streams {
  public:
    Streams() {
        answers_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        out_ = capture(STDOUT_FILENO, "corvane-worker-out");
        err_ = capture(STDERR_FILENO, "corvane-worker-err");
    }
    int answers() const { return answers_; }
    // Marks where a machine's output begins.
    void mark() {
        flush();
        outStart_ = ::lseek(STDOUT_FILENO, 0, SEEK_CUR);
        errStart_ = ::lseek(STDERR_FILENO, 0, SEEK_CUR);
    }
    QByteArray out() { return since(STDOUT_FILENO, outStart_); }
    QByteArray err() { return since(STDERR_FILENO, errStart_); }

  private:
    static int capture(int fd, const char* name) {
        const int file = ::memfd_create(name, MFD_CLOEXEC);
        if (file >= 0)
            ::dup2(file, fd);
        return file;
    }
    static void flush() {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
    }
    QByteArray since(int fd, off_t start) {
        flush();
        const off_t end = ::lseek(fd, 0, SEEK_CUR);
        QByteArray bytes;
        if (start < 0 || end <= start)
            return bytes;
        bytes.resize(end - start);
        const ssize_t n = ::pread(fd, bytes.data(), bytes.size(), start);
        bytes.resize(n > 0 ? n : 0);
        return bytes;
    }
    int answers_ = -1;
    int out_ = -1;
    int err_ = -1;
    off_t outStart_ = 0;
    off_t errStart_ = 0;
};

void answer(int fd, const core::Value& value) {
    writeAllBytes(fd, core::writeLiteral(value) + '\n');
}

QStringList texts(const core::Value* list) {
    QStringList out;
    if (list && list->isList()) {
        for (const core::Value& v : list->list())
            out.push_back(core::plainText(v));
    }
    return out;
}

core::Value base64(const QByteArray& bytes) {
    return core::Value(QString::fromLatin1(bytes.toBase64()));
}

}  // namespace

int workerCommand(Context& c) {
    Streams streams;
    // Status messages are part of each machine's answer; those of opening
    // the project were said by the parent already.
    QStringList statuses;
    std::function<void(const QString&)> sink = [&statuses](const QString& text) {
        statuses.push_back(text);
    };
    statusSink = &sink;
    struct Forget {
        ~Forget() { statusSink = nullptr; }
    } forget;

    std::string line;
    if (!std::getline(c.in, line))
        return kExitFailed;
    core::Value header;
    try {
        header = core::readLiteral(QByteArray::fromStdString(line));
    } catch (const std::exception&) {
    }
    if (!header.isDict())
        return kExitUsage;
    const core::Dict& h = header.dict();
    auto text = [&h](const char* name) {
        const core::Value* v = h.find(QLatin1String(name));
        return v ? core::plainText(*v) : QString();
    };
    const bool generating = text("kind") == QLatin1String("generate");
    const QStringList generators = texts(h.find(QStringLiteral("generators")));
    core::FrameAutomapping::Request map;
    map.steps = texts(h.find(QStringLiteral("steps")));
    const QString first = text("first");
    const core::Value* traced = h.find(QStringLiteral("trace"));
    const bool keepTrace = !traced || !traced->isBool() || traced->toBool();
    QHash<QString, QString> writtenAhead;
    if (const core::Value* ahead = h.find(QStringLiteral("written_ahead"));
        ahead && ahead->isDict()) {
        for (const auto& [key, value] : ahead->dict())
            writtenAhead.insert(key, core::plainText(value));
    }
    try {
        // The worker does what the parent's command may do, no more.
        const QString code = text("code");
        if (!code.isEmpty() && !core::Database::changeUser(code))
            throw core::CommandError(QStringLiteral("ACCESS CODE NOT RECOGNISED"));
        openProject(text("project"));
        if (generating) {
            core::Database::requireLevel(5);
            core::requireScriptNames();
            core::FrameAutomapping::LOGS_ENABLE = false;
        } else {
            core::FrameAutomapping::requireLevelFor(map.steps);
            core::FrameMapscripts::UpdateAllScriptTableDicts();
        }
    } catch (const std::exception& e) {
        QString said = statuses.join(QLatin1Char('\n'));
        if (const auto* command = dynamic_cast<const core::CommandError*>(&e))
            said = command->message().isEmpty() ? said : command->message();
        answer(streams.answers(), core::Value::makeDict({{QStringLiteral("error"), said}}));
        return kExitFailed;
    }

    while (std::getline(c.in, line)) {
        if (core::PythonHost::cancelRequested())
            break;
        QString machine;
        try {
            machine = core::plainText(core::readLiteral(QByteArray::fromStdString(line)));
        } catch (const std::exception&) {
            return kExitUsage;
        }
        statuses.clear();
        streams.mark();
        core::FrameLogs::LOG_TEXT.clear();
        core::List trace;
        core::List writes;
        if (keepTrace)
            core::Database::STORE_TRACE = &trace;
        core::Generator::DEFERRED_WRITES = &writes;
        if (machine == first)
            core::FrameGenerator::LIBRARIES_WRITTEN_AHEAD = writtenAhead;
        bool failed = false;
        bool done = true;
        try {
            if (generating)
                done = core::FrameGenerator::generateMachine(machine, generators);
            else
                core::FrameAutomapping::mapOneMachine(machine, map);
        } catch (const std::exception& e) {
            failed = true;
            if (generating)
                core::FrameGenerator::generationFailed(e);
            else
                core::FrameAutomapping::logFailure(e);
        }
        core::FrameGenerator::LIBRARIES_WRITTEN_AHEAD.clear();
        core::Database::STORE_TRACE = nullptr;
        core::Generator::DEFERRED_WRITES = nullptr;
        core::List said;
        for (const QString& s : statuses)
            said.push_back(s);
        answer(streams.answers(),
               core::Value::makeDict({
                   {QStringLiteral("machine"), machine},
                   {QStringLiteral("log"), core::FrameLogs::LOG_TEXT},
                   {QStringLiteral("check"), core::FrameLogs::CHECK_POINT},
                   {QStringLiteral("trace"), core::Value::makeList(std::move(trace))},
                   {QStringLiteral("writes"), core::Value::makeList(std::move(writes))},
                   {QStringLiteral("out"), base64(streams.out())},
                   {QStringLiteral("err"), base64(streams.err())},
                   {QStringLiteral("status"), core::Value::makeList(std::move(said))},
                   {QStringLiteral("failed"), failed},
                   {QStringLiteral("cancelled"), !done || core::PythonHost::cancelRequested()},
               }));
    }
    return kExitOk;
}

}  // namespace app::batch
