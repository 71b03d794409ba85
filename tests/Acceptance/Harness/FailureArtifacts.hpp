#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace orlune::acceptance {

// What a failing journey leaves behind for whoever reads its log: a screenshot of the private
// X server's screen (screen.png), a dump of every application's accessibility tree (tree.txt)
// and the output of the programs it started (report.txt), in one folder per test,
// <folder()>/<Suite>.<Test>/, saved at the first failure while everything still runs.
namespace failureartifacts {

// $ORLUNE_ACCEPTANCE_ARTIFACTS, else Testing/Temporary/Acceptance in the build folder, beside
// ctest's LastTest.log.
std::filesystem::path folder();

// Text to put into the report of a test that fails while the reporter is registered.
std::size_t addReporter(std::function<std::string()> reporter);
void removeReporter(std::size_t handle);

// Saves the screenshot, tree dump and report for the running test; returns their folder.
std::filesystem::path save();

// Saves them at the first failure of every test from now on (once per test executable).
void install();

} // namespace failureartifacts

} // namespace orlune::acceptance
