#include "tools/tool_log.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace tool_log {

namespace {

// Fields are split by the unit separator; control bytes and backslashes in a
// field are written as \xHH so that any argument survives on one line.
constexpr char separator = '\x1f';

std::string escape(const std::string& field) {
  std::string out;
  for (const char c : field) {
    // The separator and newline are below 0x20, so they get escaped too and only ever mark field
    // and line ends.
    if (static_cast<unsigned char>(c) < 0x20 || c == '\\') {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

std::string unescape(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // Needs the x and two more characters after the backslash; i += 3 plus the loop step skips all
    // four.
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] == 'x') {
      out += static_cast<char>(std::stoi(field.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

}  // namespace

void append(const std::string& tool, const std::vector<std::string>& args) {
  const char* log = std::getenv(variable);
  if (log == nullptr) {
    return;
  }
  std::string line = escape(tool);
  for (const std::string& arg : args) {
    line += separator + escape(arg);
  }
  std::ofstream(log, std::ios::binary | std::ios::app) << line << '\n';
}

std::vector<ToolCall> read(const std::filesystem::path& log) {
  std::ifstream in(log, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read " + log.string());
  }
  std::vector<ToolCall> calls;
  for (std::string line; std::getline(in, line);) {
    ToolCall call;
    std::size_t start = 0;
    std::size_t end = line.find(separator);
    call.tool = unescape(line.substr(0, end));
    // Each separator starts one argument, so a trailing separator yields an empty argument and a
    // line without one gives no arguments.
    while (end != std::string::npos) {
      start = end + 1;
      end = line.find(separator, start);
      call.args.push_back(unescape(line.substr(start, end - start)));
    }
    calls.push_back(call);
  }
  return calls;
}

}  // namespace tool_log
