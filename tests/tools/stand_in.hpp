#pragma once

// The frame of each stand-in tool's main: records the call, runs the tool and
// turns any failure into a message on stderr and exit status 1, as a real
// command-line tool would.

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "tools/tool_log.hpp"

template <typename Body>
int runStandIn(const std::string& tool, int argc, char** argv, Body body) {
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    tool_log::append(tool, args);
    body(args);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << tool << ": " << e.what() << '\n';
    return 1;
  }
}
