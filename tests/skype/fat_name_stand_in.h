// A stand-in for a FAT or exFAT file system that runs on any machine: while it is set, making a
// folder or a file, or renaming to a name, under the given folder fails with EINVAL (as vfat
// answers) when the new name holds a character those file systems refuse (the controls and
// `" * : < > ? \ |`). The file functions are taken on their way to the C library (open still goes
// through a sanitizer's own wrapper, when built with one), so the program's real file code meets it.
// Only the skype tests have it: the functions live in their executable.
#pragma once

#include <string>

namespace qav::test {

// Refuses such names under `folder` (an absolute path, no trailing "/") until the object goes.
class FatNamesRefusedUnder {
 public:
  explicit FatNamesRefusedUnder(const std::string& folder);
  ~FatNamesRefusedUnder();
  FatNamesRefusedUnder(const FatNamesRefusedUnder&) = delete;
  FatNamesRefusedUnder& operator=(const FatNamesRefusedUnder&) = delete;
};

// How many names it has refused since the process started.
int FatNamesRefused();

}  // namespace qav::test
