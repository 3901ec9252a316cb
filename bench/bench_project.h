#pragma once

namespace bench {

inline constexpr int kComponents = 20;
inline constexpr int kMembers = 50;

// One machine with `attos` attos spread over 20 component types, 50 data
// members, a default-value table per type and an ALL script of 500
// addScript calls; the store starts from nothing.
void buildProject(int attos);

}  // namespace bench
