#pragma once

#include <functional>

namespace bench {

inline constexpr int kComponents = 20;
inline constexpr int kMembers = 50;

// `machines` machines (M1, M2, ...) of `attos` attos each, spread over 20
// component types in units of 20 attos, 50 data members, a default-value
// table per type and an ALL script of 500 addScript calls; the store starts
// from nothing.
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
