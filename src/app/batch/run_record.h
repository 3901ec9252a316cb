#pragma once

// The record of a generation run: what project and generators made which
// files, so that a tree can be checked against it later (verify), and the
// split of a project's machines over pipeline jobs (--shard, plan).

#include "app/batch/command_kit.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace app::batch {

// A file as found under the workspace: what tells a rewrite apart from the
// file that was there before.
struct FileStamp {
    qint64 size = 0;
    qint64 modifiedNs = 0;
    quint64 inode = 0;
    bool operator==(const FileStamp&) const = default;
};

// Every file under the workspace's CORVANE folder, by its path relative to
// the workspace ("CORVANE/...").
QHash<QString, FileStamp> stampTree(const QString& workspace);

// The folder that holds CORVANE for this run, absolute.
QString workspaceRoot();

// The lower-case hex SHA-256 of the bytes.
QString sha256Hex(QByteArrayView bytes);

// What --record FILE.json needs from a run: taken when the project is open
// and before anything runs, written when the run has ended well.
class RunRecord {
  public:
    // Nothing is recorded when the options hold no --record.
    explicit RunRecord(const CommandOptions& o, QString command);

    // The generators and machines of the run, and the shard when one was
    // given; written into the record as they are.
    void write(const QStringList& generators, const QStringList& machines,
               const QString& shard) const;

  private:
    QString file_;
    QString command_;
    QString workspace_;
    QString projectSha_;
    QHash<QString, FileStamp> before_;
};

// --shard K/N: (K, N) with 1 <= K <= N, nothing when the option is absent;
// anything else is a usage error naming the option.
std::optional<std::pair<int, int>> shardOption(const CommandOptions& o);

// The split of machines over `shards` jobs: the largest machines first,
// each to the job with the fewest attos so far (the lowest number on a
// tie). Each job keeps its machines in the given order.
QList<QStringList> splitMachines(const QStringList& machines, int shards);

// The machines of shard K of N, in the given order; all when no shard.
QStringList shardOf(const QStringList& machines, const std::optional<std::pair<int, int>>& shard);

QString shardText(const std::optional<std::pair<int, int>>& shard);

}  // namespace app::batch
