#pragma once

#include "core/log/shared_text.h"
#include "core/store/record_kinds.h"
#include "core/store/value.h"

#include <QHash>
#include <QStringList>

#include <exception>

namespace core {

// The generation engine: one script per machine and generator (or one per
// project generator), assembled from the project and run once. The
// GENERATE MACHINE FILES page is the window half of this class.
class FrameGenerator {
  public:
    static inline const QString& ID = records::PAGE_GENERATE_MACHINE_FILES;
    static inline const QString& LIBRARY = records::LIBRARY;
    static inline const QString& LIBRARY_API = records::LIBRARY_API;
    static inline const QString& LIBRARY_GENERATOR = records::LIBRARY_GENERATOR;
    static inline const QString& LIBRARY_CONFIGURATION = records::LIBRARY_CONFIGURATION;
    static inline const QString& ALL = records::ALL;

    // The last machine generation script and project generation script.
    static thread_local SharedText EXEC_SCRIPT;
    static thread_local SharedText GENERATOR_PROJECT_EXEC;

    // What one DoGeneration runs: every machine (outer loop) with every
    // generator (inner loop), in order.
    struct Request {
        QStringList machines;
        QStringList generators;
    };
    // Every machine of the request with every generator of it, with
    // progress rows in the log text.
    static void DoGeneration(const Request& request);
    // The parts of DoGeneration, for a run whose machines are generated in
    // other processes and put together here: the opening rows; one machine
    // with every generator (false when a cancel stopped it; throws as
    // RunGenerationScript does); the status line of a run that ended; the
    // error rows and status line of a failure that ended the run.
    static void openingRows();
    static bool generateMachine(const QString& machine, const QStringList& generators);
    static void closingMessages(const Request& request);
    static void generationFailed(const std::exception& e);
    // The library files of the generators that the run will look for and
    // not find, written now as the run's first generation would write them;
    // returns, for each as "GENERATOR/LIBRARY", the text the first
    // generation takes in its place (the project's copy, or the note that
    // there is none).
    static QHash<QString, QString> writeMissingLibraries(const QStringList& generators);
    // The texts writeMissingLibraries returned: while set, a generation
    // takes them for those libraries, as the run's first machine did, and
    // neither reads nor writes those files.
    static thread_local QHash<QString, QString> LIBRARIES_WRITTEN_AHEAD;
    // Maps the machine, then assembles and runs its script for the generator.
    // Throws when the script cannot be assembled.
    static void RunGenerationScript(const QString& machine, const QString& generator);
    // The project generation script of a project generator, assembled and run.
    static void generateProject(const QString& generator);
    // What the GENERATE button does: a clean log, then generateProject with
    // its failures logged.
    static void runProjectGeneration(const QString& generator);

    static QString getGenescriptHeader(const QString& machine, const QString& generator);
    static QString getHeaderProjectData(const QString& machine);
    static QString getHeaderConstants();
    // The three library blocks; reads and restores library files and keeps
    // the LIBRARY rows as the access level allows.
    static QString getHeaderLibraries(const QString& generator);
    static QString getHeaderDummiesDefaults();
    static QString getHeaderGlobals(const QString& machine);
    static QString getAttoHeaderLowercase();
    // "YYYYMMDD_HHMM" of the local clock.
    static QString get_date();

};

}  // namespace core
