// Stand-in for pack-pbp.exe: pack-pbp.exe <output> <8 member files or NULL>
// Every member is read before the output is opened, so a failure leaves an
// existing output as it was.

#include <stdexcept>

#include "tools/psp_formats.hpp"
#include "tools/stand_in.hpp"

int main(int argc, char** argv) {
  return runStandIn("pack-pbp.exe", argc, argv, [](const std::vector<std::string>& args) {
    if (args.size() != 1 + psp::memberCount) {
      throw std::runtime_error("usage: pack-pbp.exe <output> <8 member files or NULL>");
    }
    psp::PbpMembers members;
    for (std::size_t i = 0; i < psp::memberCount; ++i) {
      if (args[1 + i] != "NULL") {
        members[i] = psp::readFile(args[1 + i]);
      }
    }
    psp::writeFile(args[0], psp::buildPbp(members));
  });
}
