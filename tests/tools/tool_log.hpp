#pragma once

// The stand-in tools' record of their calls: when VARNHOLT_TOOL_LOG names a
// file, each call appends one line with the tool's name and its arguments.

#include <filesystem>
#include <string>
#include <vector>

namespace tool_log {

inline constexpr const char* variable = "VARNHOLT_TOOL_LOG";

struct ToolCall {
  std::string tool;
  std::vector<std::string> args;
  bool operator==(const ToolCall&) const = default;
};

// Records one call; does nothing when the variable is not set.
void append(const std::string& tool, const std::vector<std::string>& args);

// The calls recorded in a log, oldest first.
std::vector<ToolCall> read(const std::filesystem::path& log);

}  // namespace tool_log
