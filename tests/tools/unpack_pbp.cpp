// Stand-in for unpack-pbp.exe: unpack-pbp.exe <package>
// Writes the package's present members into the current directory.

#include <stdexcept>

#include "tools/psp_formats.hpp"
#include "tools/stand_in.hpp"

int main(int argc, char** argv) {
  return runStandIn("unpack-pbp.exe", argc, argv, [](const std::vector<std::string>& args) {
    if (args.size() != 1) {
      throw std::runtime_error("usage: unpack-pbp.exe <package>");
    }
    const psp::PbpMembers members = psp::parsePbp(psp::readFile(args[0]));
    for (std::size_t i = 0; i < psp::memberCount; ++i) {
      if (!members[i].empty()) {
        psp::writeFile(psp::unpackedNames[i], members[i]);
      }
    }
  });
}
