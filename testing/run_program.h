// Runs a program the way tests need it: without a shell, its standard output
// (and, when asked, its standard error) collected. Safe for concurrent use
// (each call forks its own child).
#pragma once

#include <string>
#include <vector>

namespace ax::testing {

// Runs argv (argv[0] is a path; no shell, no PATH search) and appends its standard
// output to *out. Returns the exit status, or -1 when the program could not be
// started or did not exit normally (a signal).
int RunProgram(const std::vector<std::string>& argv, std::string* out);

// The same, with the program's standard error appended to *err apart from
// its output.
int RunProgram(const std::vector<std::string>& argv, std::string* out, std::string* err);

}  // namespace ax::testing
