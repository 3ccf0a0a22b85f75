#pragma once
// demo-bench's table. Children print tab-separated records on stdout; the
// parent reads them back and lays them out:
//   head <TAB> text
//   row  <TAB> what <TAB> figure <TAB> detail <TAB> target <TAB> verdict
// (the launch job also prints "stage" records, read by its parent side).
// Main thread; writes to stdout.
#include <string>
#include <vector>

// A child's records.
void PrintHead(const std::string& text);
void PrintRow(const std::string& what, const std::string& figure, const std::string& detail,
              const std::string& target, const std::string& verdict);

// One number through a printf format holding one conversion for a double.
std::string Format(const char* format, double value);
// "met" or "MISSED".
const char* Verdict(bool met);

// The records of a child's output, one a line, split at the tabs.
std::vector<std::vector<std::string>> Records(const std::string& output);
// Lays out a head or row record; others are left out.
void PrintTableLine(const std::vector<std::string>& record);
