// Files in a workspace that other sessions and other users share: writes
// that never follow a planted link, saves that never replace a file another
// session wrote, the lock beside an open project, recovery copies trusted
// only from their owner.
#include "core/files/generator.h"
#include "core/files/project_lock.h"
#include "core/files/project_watch.h"
#include "core/files/recovery.h"
#include "core/log/frame_logs.h"
#include "core/store/command_error.h"
#include "core/store/database.h"
#include "core/store/undo_history.h"
#include "core/store/value_literal.h"
#include "support/core_fixture.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSysInfo>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using core::CommandError;
using core::Database;
using core::Generator;
using core::ProjectLock;
using core::SaveRefused;

namespace {

// Another user of the machine: what a shared workspace's other users own.
constexpr uid_t kOther = 54321;

// Gives the tests a workspace under a temporary path, plus one file outside the project tree whose
// bytes are known. A write that went through a planted link would change those bytes, so comparing
// victim() after the act is how the tests notice it.
class SharedFiles : public CoreFixture {
  protected:
    void SetUp() override {
        CoreFixture::SetUp();
        writeAll(victim(), "the user's own file\n");
    }

    // Lies under home and not under CORVANE, so a test can clear the whole CORVANE tree between
    // cases and the file stays.
    QString victim() const { return path("home/.bashrc"); }
    // Tied to the project name P: a test that saves under another name finds none of its files
    // here.
    QString project(const QString& file) const { return path("CORVANE/PROJECTS/P/" + file); }

    // A link planted by another user.
    static void plantLink(const QString& target, const QString& link) {
        // symlink() makes no parent folders, so a link for ARCHIVE would fail with ENOENT if its
        // folder were not made first.
        QDir().mkpath(QFileInfo(link).absolutePath());
        // A failed ASSERT returns from this helper and not from the test that called it: the
        // failure is recorded and the caller goes on.
        ASSERT_EQ(
            ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()),
            0);
        // lchown changes the link itself. chown would follow it and hand the target, the user's
        // own file, to the other user.
        ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), kOther, kOther), 0);
    }

    // Builds a store with one machine, M1, and names it. Nothing is saved here: the tests call
    // exportDatbase when they want files on disk. The level matters to that save: levels 0 and 1
    // write the plain copy P_DUMMY.cvp beside the project file, level 4 writes the project file
    // alone.
    static void openNew(const QString& name, int level) {
        Database::PASSWORD_ENABLE = level;
        Database::add_tag_to_Database(core::Value::makeList({"ADD", "MACHINE", "M1"}));
        Database::editProjectName(name);
    }

    // The minutes are added to the full date and time before formatting, so the stamp rolls over
    // correctly: at 23:59 on 31 January 2026, stampIn(0) is _20260131_2359 and stampIn(1) is
    // _20260201_0000.
    static QString stampIn(int minutes) {
        return QDateTime::currentDateTime().addSecs(60 * minutes).toString("_yyyyMMdd_HHmm");
    }

    // Giving a file to another user takes root's rights, so the tests that plant such files ask
    // this first.
    static bool root() { return ::geteuid() == 0; }

    // A fresh program in this test's workspace, as a second session starts.
    void restart() {
        // Clears the state held in memory while the files on disk stay, which is what a second
        // session would find. The workspace folder is set after the reset, so the reset cannot
        // undo it.
        core::resetProcessState();
        Generator::WORKSPACE_DIR = path("");
    }

    // Both values change together: the new key goes into Configuration and whatever DECODE_KEY
    // still held from the former key is dropped.
    static void useKey(const QByteArray& key) {
        core::Configuration::setFileKey(key);
        Generator::DECODE_KEY.clear();
    }
};

}  // namespace

// Each planted thing, with the write it meets: a refused write writes
// nothing, and the planted file's target keeps its bytes.
TEST_F(SharedFiles, WritesNeverFollowAnotherUsersLinkNorReplaceTheirFiles) {
    if (!root())
        GTEST_SKIP() << "planting files of another user needs root";
    // Each plant runs inside the loop, after the folders are emptied, so the cases do not see each
    // other's files. The refusal is matched as a part of the message, since the message also
    // carries the path.
    const struct {
        const char* what;
        std::function<void()> plant;
        const char* refusal;  // empty: written, around what was planted
    } cases[] = {
        {"the file is a link", [this] { plantLink(victim(), project("P_PROJECT.cvp")); },
         "it is a symbolic link"},
        {"the file is another user's",
         [this] {
             // Written first and given away afterwards. The folder around it stays the test
             // user's, so the owner of the file is the one thing wrong.
             writeAll(project("P_PROJECT.cvp"), "theirs");
             ::chown(QFile::encodeName(project("P_PROJECT.cvp")).constData(), kOther, kOther);
         },
         "it belongs to user 54321"},
        {"the file is a folder", [this] { QDir().mkpath(project("P_PROJECT.cvp")); },
         "it is a folder"},
        {"the project folder is another user's link",
         [this] {
             // The link points at a folder that exists and is empty. A write that followed it
             // would succeed and leave something there, which the check on elsewhere then finds.
             QDir().mkpath(path("elsewhere"));
             QDir().mkpath(path("CORVANE/PROJECTS"));
             plantLink(path("elsewhere"), path("CORVANE/PROJECTS/P"));
         },
         "is a symbolic link of user 54321"},
        {"the archive names of this minute and the next are links",
         [this] {
             // Two minutes are planted because the clock may pass into the next one between
             // planting and writing: planted at 09:59, a write at 10:00 still meets a link.
             for (int m : {0, 1})
                 plantLink(victim(), project("ARCHIVE/P_PROJECT" + stampIn(m) + ".cvp"));
         },
         ""},
    };
    for (const auto& c : cases) {
        // removeRecursively deletes links themselves and does not enter what they point at, so
        // clearing the links of the case before leaves their targets alone.
        QDir(path("CORVANE")).removeRecursively();
        QDir(path("elsewhere")).removeRecursively();
        QDir().mkpath(path("CORVANE"));
        c.plant();
        SCOPED_TRACE(c.what);
        if (*c.refusal) {
            try {
                Generator::generateFile({"PROJECTS", "P"}, "P_PROJECT", ".cvp",
                                        QStringLiteral("new"));
                // Reached when the write did not throw. ADD_FAILURE records the failure without
                // throwing, so the handler below does not run for it.
                ADD_FAILURE() << "written";
            } catch (const CommandError& e) {
                EXPECT_TRUE(e.message().startsWith("FILE NOT WRITTEN: ")) << e.what();
                EXPECT_TRUE(e.message().contains(c.refusal)) << e.what();
            }
            // A missing ARCHIVE folder and an empty one both pass: what counts is that no copy was
            // made before the refusal.
            EXPECT_FALSE(QFileInfo::exists(project("ARCHIVE")) &&
                         !QDir(project("ARCHIVE")).entryList(QDir::Files).isEmpty())
                << "a refused file leaves no archive copy";
            // Also holds for the cases that never make this folder, as QDir::isEmpty is true for a
            // folder that does not exist.
            EXPECT_TRUE(QDir(path("elsewhere")).isEmpty());
        } else {
            // The planted links stand at the archive names and not at the file itself, so this
            // write has to go through. A throw here would fail the test.
            Generator::generateFile({"PROJECTS", "P"}, "P_PROJECT", ".cvp", QStringLiteral("new"));
            EXPECT_EQ(readAll(project("P_PROJECT.cvp")), "new");
            const QStringList copies = QDir(project("ARCHIVE")).entryList(QDir::Files);
            EXPECT_TRUE(copies.contains("P_PROJECT" + Generator::dateStamp() + "_2.cvp") ||
                        copies.contains("P_PROJECT" + Generator::dateStamp() + ".cvp"))
                << copies.join(' ').toStdString();
        }
        // Checked after refused and completed writes alike, because a write that succeeds could
        // still have gone through a link on the way.
        EXPECT_EQ(readAll(victim()), "the user's own file\n");
    }
}

// The attack as it was found: links planted for the archive copy of the
// next minutes and for the plain copy. The save writes nothing at all.
TEST_F(SharedFiles, ASaveIntoPlantedLinksWritesNothing) {
    if (!root())
        GTEST_SKIP() << "planting files of another user needs root";
    writeAll(path("home/.profile"), "profile\n");
    // Three minutes leave room for a slow save: one begun at 09:59 and still running at 10:01
    // meets a planted name throughout.
    for (int m : {0, 1, 2})
        plantLink(victim(), project("ARCHIVE/P_PROJECT" + stampIn(m) + ".cvp"));
    // Points at another file than the archive links do, so a failing comparison at the end tells
    // which of the links was followed.
    plantLink(path("home/.profile"), project("P_DUMMY.cvp"));
    // Level 1, because the save must want to write the plain copy for the link at P_DUMMY.cvp to
    // be met.
    openNew("P", 1);
    try {
        Database::exportDatbase();
        ADD_FAILURE() << "saved";
    } catch (const CommandError& e) {
        EXPECT_EQ(e.message(), "FILE NOT WRITTEN: " + QDir::cleanPath(project("P_DUMMY.cvp")) +
                                   ": it is a symbolic link, and links are not followed");
    }
    // Nothing was planted at the project file's own name, so it could have been written. Its
    // absence shows that the refusal of the plain copy came before any part of the save reached
    // the disk.
    EXPECT_FALSE(QFileInfo::exists(project("P_PROJECT.cvp")));
    EXPECT_EQ(readAll(victim()), "the user's own file\n");
    EXPECT_EQ(readAll(path("home/.profile")), "profile\n");
}

TEST_F(SharedFiles, ClearTextCopiesAreTheOwnersAloneAndOtherFilesKeepTheirMode) {
    // A fixed umask makes the modes predictable: 0666 less 022 gives 0644 for an ordinary file. A
    // 0600 can then come only from the writer asking for it. The umask belongs to the whole
    // process, so the old one is put back at the end.
    const mode_t before = ::umask(022);
    openNew("P", 0);
    Database::exportDatbase();
    core::FrameLogs::generateDebugFile("AUTOMAPPING_EXEC", ".py", "print(1)\n");
    // Drops the file type bits and keeps the permissions. If stat fails, st stays zeroed and the
    // result is 0, which matches none of the expected modes.
    const auto mode = [](const QString& f) {
        struct stat st {};
        ::stat(QFile::encodeName(f).constData(), &st);
        return st.st_mode & 0777;
    };
    EXPECT_EQ(mode(project("P_DUMMY.cvp")), 0600u);
    EXPECT_EQ(mode(project("P_PROJECT.cvp")), 0644u);
    EXPECT_EQ(mode(path("CORVANE/DEBUG/P/AUTOMAPPING_EXEC.py")), 0600u);
    for (const QString& copy : QDir(project("ARCHIVE")).entryList({"P_DUMMY*"}, QDir::Files))
        EXPECT_EQ(mode(project("ARCHIVE/" + copy)), 0600u) << copy.toStdString();
    // A mode the user chose for the project file stays.
    ::chmod(QFile::encodeName(project("P_PROJECT.cvp")).constData(), 0640);
    // Saves over a file that already exists. 0640 is neither the 0644 this umask gives a new file
    // nor the 0600 of the plain copies, so finding it again means the mode was carried over.
    Database::exportDatbase();
    EXPECT_EQ(mode(project("P_PROJECT.cvp")), 0640u);
    ::umask(before);
}

// What another session does to the project file between this session's
// open and its save, and whether the save asks.
TEST_F(SharedFiles, ASaveRefusesToReplaceWhatAnotherSessionWrote) {
    // Each meanwhile runs after the open and before the save. The reason is compared with the end
    // of the message, behind the file's path.
    const struct {
        const char* what;
        std::function<void()> meanwhile;
        const char* reason;  // empty: saved
    } cases[] = {
        {"nothing", [] {}, ""},
        {"saved other records", [this] { writeAll(project("P_PROJECT.cvp"), "another store"); },
         "it was written by another session since this one opened it"},
        {"wrote the same bytes again (a new file)",
         [this] {
             // Removing and rewriting gives the file a new identity and time with equal bytes.
             // That this case saves shows that the content decides, not the inode or the date.
             const QByteArray same = readAll(project("P_PROJECT.cvp"));
             QFile::remove(project("P_PROJECT.cvp"));
             writeAll(project("P_PROJECT.cvp"), same);
         },
         ""},
        {"removed it", [this] { QFile::remove(project("P_PROJECT.cvp")); }, "it was removed"},
        {"changed the plain copy",
         [this] { writeAll(project("P_DUMMY.cvp"), "['ADD', 'MACHINE', 'X']\n"); },
         "it was written by another session since this one opened it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a fresh session and an empty projects folder, saves P at level 1
        // so that both files exist, then opens it. The open is what gives the later save something
        // to compare with.
        restart();
        QDir(path("CORVANE/PROJECTS")).removeRecursively();
        openNew("P", 1);
        Database::exportDatbase();
        ASSERT_EQ(Database::openProjectFile(project("P_PROJECT.cvp")),
                  Database::OpenOutcome::Opened);
        c.meanwhile();
        // Read after the other session's act, so the later comparison shows whether the refused
        // save touched what that session left.
        const QByteArray onDisk = readAll(project("P_PROJECT.cvp"));
        Database::add_tag_to_Database(core::Value::makeList({"ADD", "MACHINE", "M2"}));
        if (!*c.reason) {
            EXPECT_NO_THROW(Database::exportDatbase());
            continue;
        }
        try {
            Database::exportDatbase();
            ADD_FAILURE() << "saved";
        } catch (const SaveRefused& e) {
            // Told apart from Locked, the other reason a save can be refused, because each has its
            // own override in SaveOptions.
            EXPECT_EQ(e.reason(), SaveRefused::Reason::Changed);
            EXPECT_TRUE(e.message().startsWith("THE PROJECT FILE CHANGED SINCE IT WAS OPENED: "));
            EXPECT_TRUE(e.message().endsWith(c.reason)) << e.what();
        }
        EXPECT_EQ(readAll(project("P_PROJECT.cvp")), onDisk) << "nothing written";
        // Told, the user may save over it; the next save compares with that.
        Database::SaveOptions over;
        over.overChanges = true;
        Database::exportDatbase(over);
        EXPECT_NO_THROW(Database::exportDatbase());
    }
}

// The first session leaves a P on disk. The second builds its own store as Q and renames it to P
// without opening that file. The rename itself passes and the save is where it is refused.
TEST_F(SharedFiles, ANewProjectNeverReplacesAnotherOfItsName) {
    openNew("P", 2);
    Database::exportDatbase();
    restart();
    openNew("Q", 2);
    Database::editProjectName("P");
    EXPECT_THROW(
        {
            try {
                Database::exportDatbase();
            } catch (const SaveRefused& e) {
                EXPECT_TRUE(e.message().endsWith("it holds a project this session did not open"));
                // Thrown on so that EXPECT_THROW sees it: the inner handler checks the text, the
                // outer macro checks the type and fails if nothing was thrown.
                throw;
            }
        },
        SaveRefused);
}

// A level-4 save after the plain copy was written, then a level-0 session
// opening that plain copy: told at open, and its save asks.
TEST_F(SharedFiles, AnOlderPlainCopyIsNamedAtOpenAndItsSaveAsks) {
    // After this save both files hold the one machine M1. The level 4 session then adds IMPORTED
    // to the project file alone, so the plain copy is one machine behind.
    openNew("P", 1);
    Database::exportDatbase();
    restart();
    Database::PASSWORD_ENABLE = 4;
    ASSERT_EQ(Database::openProjectFile(project("P_PROJECT.cvp")), Database::OpenOutcome::Opened);
    Database::add_tag_to_Database(core::Value::makeList({"ADD", "MACHINE", "IMPORTED"}));
    Database::exportDatbase();  // the project file only

    restart();
    Database::PASSWORD_ENABLE = 0;
    // Emptied before each open that is checked, so a message left from an earlier step cannot pass
    // for one of this open.
    status_.clear();
    ASSERT_EQ(Database::openProjectFile(project("P_DUMMY.cvp")), Database::OpenOutcome::Opened);
    EXPECT_TRUE(status_.contains("THE PROJECT FILE IS NEWER THAN THIS PLAIN COPY: " +
                                 QDir::cleanPath(project("P_PROJECT.cvp"))))
        << status_.join('|').toStdString();
    // Going through would replace the project file's two machines with the plain copy's one, and
    // IMPORTED would be lost.
    EXPECT_THROW(Database::exportDatbase(), SaveRefused);

    // The project file's own records, read at level 0 as the user asked.
    restart();
    Database::PASSWORD_ENABLE = 0;
    Database::OpenOptions encoded;
    encoded.encoded = true;
    ASSERT_EQ(Database::openProjectFile(project("P_PROJECT.cvp"), encoded),
              Database::OpenOutcome::Opened);
    // M1 and IMPORTED: two rows prove that the project file was read, as the plain copy holds one.
    EXPECT_EQ(Database::get_root_matrix({"ADD", "MACHINE"}).size(), 2u);
    // This level 0 save writes both files again, which is what brings the plain copy up to date
    // for the next open.
    EXPECT_NO_THROW(Database::exportDatbase());

    // The same plain copy again, now as new as its project file: no word.
    restart();
    Database::PASSWORD_ENABLE = 0;
    status_.clear();
    ASSERT_EQ(Database::openProjectFile(project("P_DUMMY.cvp")), Database::OpenOutcome::Opened);
    EXPECT_EQ(status_.filter("NEWER").size(), 0);
}

// A save under a new name forgets what could be undone: undoing the rename
// would make the next save write into the old name's files.
TEST_F(SharedFiles, ASaveUnderANewNameCannotBeUndoneIntoTheOldName) {
    // The history is shared by the whole process, so it is switched on here and off again at the
    // end for the tests that follow.
    core::UndoHistory::enable(true);
    openNew("OLD", 2);
    Database::exportDatbase();
    // What happens between beginCommand and endCommand becomes one step, known by the name given
    // at the end.
    core::UndoHistory::beginCommand();
    Database::editProjectName("NEW");
    core::UndoHistory::endCommand("PROJECT NAME");
    EXPECT_EQ(core::UndoHistory::undoName(), "PROJECT NAME");
    // The save runs as a command too, ended with an empty name. The rename step must be gone
    // afterwards although the save brings no step of its own to take its place.
    core::UndoHistory::beginCommand();
    Database::exportDatbase();
    core::UndoHistory::endCommand(QString());
    EXPECT_EQ(core::UndoHistory::undoName(), "");
    EXPECT_FALSE(Database::hasUnsavedChanges());
    core::UndoHistory::enable(false);
}

TEST_F(SharedFiles, TheLockNamesItsHolderAndAnEndedHoldersLockIsTakenOver) {
    openNew("P", 2);
    Database::exportDatbase();
    const QString file = project("P_PROJECT.cvp");
    const QString lock = ProjectLock::lockPath(file);
    EXPECT_EQ(lock, QDir::cleanPath(project(".~lock.P_PROJECT.cvp#")));
    // The plain copy leads to the same guarded file as the project file, so a session that opens
    // either one meets the same lock.
    EXPECT_EQ(ProjectLock::guardedFile(project("P_DUMMY.cvp")), QDir::cleanPath(file));

    ASSERT_TRUE(ProjectLock::take(file));
    EXPECT_FALSE(ProjectLock::otherHolder(file)) << "this process's own lock";
    // The lock is one line of four fields split by commas: user, host, process id and time. The
    // process id, at index 2, is what the checks below rely on.
    const QStringList fields = QString::fromUtf8(readAll(lock)).trimmed().split(',');
    ASSERT_EQ(fields.size(), 4);
    EXPECT_EQ(fields[2].toLongLong(), ::getpid());
    ProjectLock::release();
    EXPECT_FALSE(QFileInfo::exists(lock));

    // A holder counts as gone only if that can be known here. Process 1 on this host is running,
    // so its lock holds. A process on another host cannot be looked up, so its lock holds too.
    // 999999999 is above the highest process id Linux gives out, so that holder has ended.
    const QString host = QSysInfo::machineHostName();
    const struct {
        QByteArray line;
        bool held;
    } locks[] = {
        {"someone," + host.toUtf8() + ",1,2026-12-18T09:45:00\n", true},  // alive: init
        {"someone,another-host,1,2026-12-18T09:45:00\n", true},
        {"someone," + host.toUtf8() + ",999999999,2026-12-18T09:45:00\n", false},  // ended
    };
    for (const auto& l : locks) {
        SCOPED_TRACE(l.line.toStdString());
        writeAll(lock, l.line);
        EXPECT_EQ(ProjectLock::otherHolder(file).has_value(), l.held);
        // Taking succeeds exactly where nobody else holds the lock. A refused take must leave the
        // other's line as it was, which is compared further down.
        EXPECT_EQ(ProjectLock::take(file), !l.held);
        if (l.held) {
            EXPECT_EQ(ProjectLock::describe(*ProjectLock::otherHolder(file)).left(8), "someone ");
            try {
                Database::exportDatbase();
                ADD_FAILURE() << "saved";
            } catch (const SaveRefused& e) {
                EXPECT_EQ(e.reason(), SaveRefused::Reason::Locked);
                EXPECT_TRUE(
                    e.message().startsWith("THE PROJECT IS OPEN IN ANOTHER SESSION: "
                                           "someone ON "))
                    << e.what();
            }
            // overLock lets this one save through without taking the lock, so the other session
            // still appears as the holder afterwards.
            Database::SaveOptions over;
            over.overLock = true;
            EXPECT_NO_THROW(Database::exportDatbase(over));
            EXPECT_EQ(readAll(lock), l.line) << "another's lock stays";
        } else {
            // The ended holder's line has been replaced: the third field is now this process.
            EXPECT_EQ(QString::fromUtf8(readAll(lock)).split(',').value(2).toLongLong(),
                      ::getpid());
        }
        ProjectLock::release();
        // Removed by hand as well, so that the next case starts without a lock file whoever owned
        // this one.
        QFile::remove(lock);
    }
    // No lock file is left by now, so the refusal comes from the read-only open alone.
    ProjectLock::openReadOnly(file);
    EXPECT_THROW(Database::exportDatbase(), CommandError);
}

// A recovery copy holds a whole store with its scripts: only the user's own
// copy, made with this installation's key, in a folder only the user can
// write, is offered; anything else is refused, said, and left in place.
TEST_F(SharedFiles, RecoveryCopiesAreTakenOnlyFromTheirOwner) {
    const QString folder = path("recovery");
    qputenv("CORVANE_RECOVERY_DIR", folder.toUtf8());
    openNew("P", 2);
    ASSERT_EQ(core::Recovery::write(), folder + "/RECOVERY.cvr");
    EXPECT_EQ(core::Recovery::waiting(), "P");
    // Kept so that the cases about permissions can put back a copy whose content is right, leaving
    // the mode as the only ground for refusal.
    const QByteArray good = readAll(folder + "/RECOVERY.cvr");

    const struct {
        const char* what;
        std::function<void()> plant;
        const char* said;
    } cases[] = {
        {"a plain copy",
         [&] {
             // The text has the shape of a store but was never encoded, so it is refused for the
             // missing key and not for being unreadable.
             writeAll(folder + "/RECOVERY.cvr",
                      "{'PROJECT': 'P', 'WORKSPACE': '', 'STORE': {'ADD': []}}");
         },
         "is not a copy made with this installation's key"},
        {"a copy made with another key",
         [&] {
             // write() encodes with the key set at that moment. The installation's key is put back
             // before the check, so the copy on disk and the key it is read with no longer match.
             useKey(QByteArray(32, 'x'));
             core::Recovery::write();
             useKey(core::Configuration::keyFromText(kKeyText));
         },
         "is not a copy made with this installation's key"},
        {"a folder others may write",
         [&] {
             writeAll(folder + "/RECOVERY.cvr", good);
             ::chmod(QFile::encodeName(folder).constData(), 0777);
         },
         "is writable by others (mode 0777)"},
        {"a copy writable by others",
         [&] {
             writeAll(folder + "/RECOVERY.cvr", good);
             ::chmod(QFile::encodeName(folder + "/RECOVERY.cvr").constData(), 0666);
         },
         "RECOVERY.cvr is writable by others (mode 0666)"},
        {"a link", [&] { ::symlink("/etc/hostname", QFile::encodeName(folder + "/RECOVERY.cvr")); },
         "is a symbolic link"},
    };
    // The folder is made anew with mode 0700, set explicitly because the umask decides what mkpath
    // gives. What the case plants is then the only thing out of order.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        c.plant();
        status_.clear();
        EXPECT_EQ(core::Recovery::waiting(), "");
        EXPECT_FALSE(core::Recovery::open());
        // An ASSERT, since back() on an empty list is undefined and the lines below use it.
        ASSERT_FALSE(status_.isEmpty());
        EXPECT_TRUE(status_.back().startsWith("RECOVERY COPY REFUSED, LEFT IN PLACE: "));
        EXPECT_TRUE(status_.back().endsWith(c.said)) << status_.back().toStdString();
        // exists() follows a link and is false when its target is missing, so the link case is
        // also accepted by asking for the link itself.
        EXPECT_TRUE(QFileInfo(folder + "/RECOVERY.cvr").exists() ||
                    QFileInfo(folder + "/RECOVERY.cvr").isSymLink());
    }
    // The one case that needs root stands apart from the table, so the others run for an ordinary
    // user as well.
    if (root()) {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        writeAll(folder + "/RECOVERY.cvr", good);
        ::chown(QFile::encodeName(folder + "/RECOVERY.cvr").constData(), kOther, kOther);
        EXPECT_EQ(core::Recovery::waiting(), "");
        EXPECT_TRUE(status_.back().endsWith("RECOVERY.cvr belongs to user 54321"))
            << status_.back().toStdString();
    }
    qunsetenv("CORVANE_RECOVERY_DIR");
}
