#pragma once

#include "core/store/record_kinds.h"
#include "core/store/value.h"

#include <QStringList>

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
    static thread_local QString EXEC_SCRIPT;
    static thread_local QString GENERATOR_PROJECT_EXEC;

    // What one DoGeneration runs: every machine (outer loop) with every
    // generator (inner loop), in order.
    struct Request {
        QStringList machines;
        QStringList generators;
    };
    // Every machine of the request with every generator of it, with
    // progress rows in the log text.
    static void DoGeneration(const Request& request);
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

    static void reset();
};

}  // namespace core
