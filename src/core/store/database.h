#pragma once

#include "core/store/record_kinds.h"
#include "core/store/value.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace core {

// What a save may replace although it would otherwise refuse.
struct ProjectSaveOptions {
    // A project file that changed since this session read it.
    bool overChanges = false;
    // A project another session has open.
    bool overLock = false;
};

struct ProjectOpenOptions {
    // A plain copy older than its project file opens without the warning:
    // the user chose it (the save still compares as usual).
    bool olderCopyChosen = false;
    // At level 0, read the encoded form (the project file beside an older
    // plain copy) instead of the line form.
    bool encoded = false;
};

// The tag store: every record of the project, grouped by record kind in the
// order each kind was first touched. Records are shared, never copied: a
// record handed out is the stored object.
class Database {
  public:
    // How the program names itself in its title and in written files.
    static inline const QString SOFTWARE_NAME = QStringLiteral("CORVANE");
    static inline const QString VERSION = QStringLiteral(" V.03.08");
    static inline const QString COSTUMER_PREDESCRIPTION = QString();
    static inline const QString COSTUMER_DESCRIPTION = QStringLiteral(" BY HALVERD");
    static QString windowTitle() {
        return COSTUMER_PREDESCRIPTION + SOFTWARE_NAME + VERSION + COSTUMER_DESCRIPTION;
    }

    static inline const QString& CONFIGURATION = records::CONFIGURATION;
    static inline const QString& CONFIG_FILE_NAME = records::CONFIG_FILE_NAME;
    static inline const QString& CONFIG_FILE_TYPE = records::CONFIG_FILE_TYPE;
    static inline const QString& CONFIG_FILE_TYPE_PROJECT = records::CONFIG_FILE_TYPE_PROJECT;
    static inline const QString& CONFIG_FILE_TYPE_ENGINE = records::CONFIG_FILE_TYPE_ENGINE;
    static inline const QString& CONFIG_FILE_TYPE_GENERATOR = records::CONFIG_FILE_TYPE_GENERATOR;
    static inline const QString& CONFIG_COMPATIBILITY = records::CONFIG_COMPATIBILITY;
    static inline const QString& VERSION_COMPATIBILITY = records::VERSION_COMPATIBILITY;

    // ---- Workspace folders
    static inline const QString FOLDER_MAIN = QStringLiteral("CORVANE");
    static inline const QString FOLDER_CONFIGURATION = QStringLiteral("CONFIGURATION");
    static inline const QString FOLDER_PROJECTS = QStringLiteral("PROJECTS");
    static inline const QString FOLDER_INPUTS = QStringLiteral("LIBRARIES");
    static inline const QString FOLDER_OUTPUTS = QStringLiteral("GENERATED FILES");
    static inline const QString FOLDER_OUTPUTS_MACHINE = QStringLiteral("GENERATED FILES MACHINE");
    static inline const QString FOLDER_OUTPUTS_PROJECT = QStringLiteral("GENERATED FILES PROJECT");
    static inline const QString FOLDER_DEBUG = QStringLiteral("DEBUG");

    // ---- Project and access state
    // A project is open exactly when its name is not empty.
    static QString PROJECT_FILE_NAME;
    static inline const QString PROJECT_FILE_DEFAULT = QString();
    // Access level: 0 opens everything, 5 the least.
    static int PASSWORD_ENABLE;
    static QString USER;
    // Line mode for opening projects: true exactly while the level is 0.
    static bool OPEN_BY_TAG;

    static bool projectOpen() { return !PROJECT_FILE_NAME.isEmpty(); }
    // Whether the user's records changed since the project was last opened
    // or saved (the derived records of mappings and of the navigation do not
    // count). Never true without an open project.
    static bool hasUnsavedChanges();
    // Takes the store as it is now as the saved state.
    static void markSaved();

    using SaveOptions = ProjectSaveOptions;
    // PROJECT SAVE: the encoded project file and, at levels 0 and 1, the
    // plain copy. Throws SaveRefused when a file it would replace is not as
    // this session last read or wrote it, or another session holds the
    // project (unless the options allow it), CommandError otherwise (no
    // project, refused name, read-only, failed write). Nothing is written
    // then. A save under another name than the last save's forgets the undo
    // history: its steps belong to the old name's files.
    static void exportDatbase(SaveOptions options = {});
    // The files a save writes now: the project file, then at levels 0 and 1
    // the plain copy. Throws CommandError for a name that is no folder name.
    static QStringList saveTargets();
    // The store as it is, encoded, in a new file beside the project file
    // ("<project>_PROJECT_COPY_YYYYMMDD_HHMM.cvp", numbered when taken),
    // for a save that must not replace the project file. The project stays
    // unsaved. Returns the file's path.
    static QString saveProjectCopy();

    enum class OpenOutcome { NotOpened, Error, VersionMismatch, Opened };
    using OpenOptions = ProjectOpenOptions;
    // PROJECT OPEN after the file was chosen. Only an accepted file replaces
    // the store; the status line tells the outcome, except for a file that
    // cannot be opened, which changes and redraws nothing. A plain copy
    // opened at level 0 while its project file holds a newer, different
    // store opens with the warning "THE PROJECT FILE IS NEWER THAN THIS
    // PLAIN COPY", and a save over that project file is refused until
    // allowed.
    static OpenOutcome openProjectFile(const QString& path, OpenOptions options = {});
    // PROJECT OPEN when the dialog was cancelled.
    static void importCancelled();
    static void editProjectName(const QString& new_name);

    // ---- Engine and generator files
    static inline const QString FILE_NAME_ENGINE = QStringLiteral("ENGINE");
    static inline const QString FILE_NAME_GENERATOR = QStringLiteral("GENERATOR");
    enum class ImportOutcome { NotOpened, Unreadable, VersionMismatch, Imported };
    // ENGINE EXPORT: the three definition lists, looks and default data.
    static void exportEngine();
    // ENGINE IMPORT after the file was chosen (empty path: cancelled).
    static ImportOutcome importEngine(const QString& path);
    static void exportGenerator(const QString& generator_project);
    // GENERATOR IMPORT after the file was chosen (empty path: cancelled).
    static ImportOutcome importGenerator(const QString& path);
    // What a double-click in the GENERATOR DELETE list does.
    static void deleteGeneratorNamed(const QString& generator);
    // MANIFEST EXPORT: maps every machine, then writes the workbook.
    static void ManifestInterfaceExport();
    // MANIFEST IMPORT after the file was chosen. False when the file is not
    // a manifest workbook; then nothing has changed.
    static bool ManifestInterfaceImport(const QString& path);
    // What MANIFEST IMPORT of the file would do, worked out on the store and
    // then undone: the store's records before and after, the attos' data as
    // a mapping of every machine gives it now (records of kind VIEWER DATA),
    // and the rows the import would report. The store is left exactly as it
    // was. None when the file is not a manifest workbook (the status line
    // says why).
    struct ManifestPreview {
        List before;
        List after;
        List mapped;
        int valid = 0;
        QStringList invalidRows;
    };
    static std::optional<ManifestPreview> previewManifestImport(const QString& path);
    // PROJECT INFO: a plain text summary of the definition lists.
    static void exportProjectInfo();

    // Menu roots allowed at the current level and project state; also sets
    // line mode.
    static List getHeaderRootsFilter();
    // Navigation tree roots allowed at the current level.
    static List getTreeRootsFilter();
    // The lowest level whose access code the typed text is, if any.
    static std::optional<int> levelOfCode(const QString& code);
    // Applies an access code; false (and the level unchanged) when it
    // matches no level.
    static bool changeUser(const QString& new_name);
    // Throws AccessError when the current level is above `level`.
    static void requireLevel(int level);

    // kind -> list of records; a dictionary value whose values are lists.
    static thread_local Value list_of_tags;
    // Filled while a project file is read, then taken over as the store.
    static thread_local Value list_of_tags_temp;

    // A copy of the whole store, to put back when a command is cancelled.
    struct Snapshot {
        Value tags;
        Value tagsTemp;
    };
    static Snapshot takeSnapshot();
    static void restoreSnapshot(Snapshot snapshot);

    // A deep copy of the store that knows its records: state kept beside
    // the store that holds records of it (a page's rows) can be carried
    // over to the copy with inCopy and still hold the copy's own records.
    struct StoreCopy {
        Value tags;
        Value tagsTemp;
        QHash<const void*, Value> records;  // an original record's list -> its copy
    };
    static StoreCopy copyStore();
    // A record of the store as its copy; anything else copied deeply.
    static Value inCopy(const Value& value, const StoreCopy& copy);
    static List inCopy(const List& values, const StoreCopy& copy);

    // Records under the root are replaced: the given matrix first, then the
    // kind's other records in their order.
    static void replace_root_matrix(const List& root, const List& tag_matrix);
    // The stored records under the root, in store order.
    static List get_root_matrix(const List& root);
    // Field `index` of each record under the root; a record without that
    // field throws ValueIndexError.
    static List get_root_list(const List& root, std::size_t index);
    static void add_tag_to_Database(const Value& tag);
    // The one way to change a stored record in place: the change is noted
    // for undo, then `change` makes it on the record's fields.
    template <class Change>
    static void editRecord(const Value& record, Change&& change) {
        noteRecordChange(record);
        change(record.list());
    }
    // Field `index` of a stored record becomes `value`, noted for undo.
    static void setRecordField(const Value& record, std::size_t index, const Value& value) {
        editRecord(record, [&](List& fields) { fields[index] = value; });
    }
    // While set, the two operations above also note each change they make
    // on this thread, in order: [root, records] for a replace, [record] for
    // an append, and a kind's name at its first use (a read makes a kind
    // that is missing). A run in another process hands its notes over, and
    // replayStoreTrace makes the same changes here in the same order.
    static thread_local List* STORE_TRACE;
    static void replayStoreTrace(const List& trace);
    // `fresh` with each record that `stored` holds with the very same
    // content replaced by the stored object: a list written again as it was
    // keeps its records, and the undo history sees no change in them.
    static List keepStoredRecords(const List& stored, List fresh);
    static void add_tag_to_Database_temp(const Value& tag);

    // The normal form of every name a user types: from the first letter on,
    // letters, digits, numerics and "_" only, fully upper-cased.
    static QString filterConstantName(const QString& input_string);

    // True when the record has at least the root's length and begins with
    // the root's elements.
    static bool isUnderRoot(const Value& record, const List& root);
    // The same test for a menu or tree path of texts.
    static bool isUnderRoot(const QStringList& path, const List& root);
    // The fields of a record that must hold at least `count` of them; a
    // record from a damaged file fails with a message that shows it.
    static const List& fieldsOf(const Value& record, std::size_t count);

    // The kind's list in the given store, created at the end when unknown.
    static List& kindList(Value& store, const QString& kind);

    // Text order by code point, as names and tags are sorted everywhere.
    static bool textLess(const QString& a, const QString& b);

    // Back to the state at program start (level 5 and its user name).
    static void reset();

  private:
    friend class Recovery;
    static void noteRecordChange(const Value& record);
    static void redrawShell();
    static QByteArray SAVED_FINGERPRINT;
    // The name the project was last opened or saved under.
    static QString SAVED_NAME;
};

}  // namespace core
