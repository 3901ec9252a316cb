#pragma once

#include <QList>

#include <functional>

namespace bench {

inline constexpr int kComponents = 20;
inline constexpr int kMembers = 50;

// The two projects the benchmarks run on. Plain: short table expressions
// and an ALL script of bare addScript calls. Scripted: table expressions
// with long and multi-line strings, lambdas and generators; an ALL script
// that opens with a triple-quoted text holding a check-point line and
// calls addScript through nested functions with docstrings and comments
// that read like check points; and a failing component in the middle
// (kFailingComponent's table has a syntax error, so each of its attos ends
// its part with an error row).
enum class Project { Plain, Scripted };
inline Project project = Project::Plain;
inline constexpr int kFailingComponent = 10;

const char* projectName(Project p);

// Takes "--plain" and "--scripted" out of the arguments: the projects to
// run, both when neither is given.
QList<Project> takeProjects(int& argc, char** argv);

// Runs this program again for each of `projects`, with the same arguments
// and the project's flag, one after the other: each project's peak memory is
// then its own. Returns the first failing exit code, else 0.
int eachInItsOwnProcess(int argc, char** argv, const QList<Project>& projects);

// The number of attos of kFailingComponent in a project of `attos` attos
// (the error rows a mapping of the scripted project gives).
int failingAttos(int attos);

// Whether the log of a run on `attos` attos has the error rows the project
// should give (`perFailingAtto` for each atto of the failing component: one
// for a mapping, two for a generation, which maps first) and no others;
// prints the log when not.
bool logAsExpected(int attos, int perFailingAtto = 1);

// `machines` machines (M1, M2, ...) of `attos` attos each, spread over 20
// component types in units of 20 attos, 50 data members, a default-value
// table per type and an ALL script of 500 addScript calls, as `project`
// says; the store starts from nothing.
void buildProject(int attos, int machines = 1);

// For each size given on the command line (default 500, 2000 and 5000
// attos): `prepare`, then time `work`, split into the interpreter's time
// and the host's, and print how the time grows. Returns the exit code: 1
// as soon as `succeeded` says a run went wrong.
int timeSizes(int argc, char** argv, const std::function<void(int)>& prepare,
              const std::function<void()>& work, const std::function<bool(int)>& succeeded);

// For each size: with the script caches off, then on (starting empty),
// `prepare` and time `work` twice, the second time after `change` (one
// default-table value edited), and once more with the cached runs' disk
// cache only, as a new process starts; print the times, their ratios, the split of
// the first cached run into interpreter and host, and the peak resident
// memory so far. Returns 1 as soon as `succeeded` says a run went wrong.
int compareCaches(int argc, char** argv, const std::function<void(int)>& prepare,
                  const std::function<void()>& work, const std::function<void()>& change,
                  const std::function<bool(int)>& succeeded);

// The wall time `work` takes, in seconds.
double seconds(const std::function<void()>& work);

// The resident memory of the process now.
long residentMegabytes();

// Edits one value of the first component's default table.
void changeOneTableValue();

}  // namespace bench
