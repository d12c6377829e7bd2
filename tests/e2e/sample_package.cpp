// For the end-to-end scripts: makes a sample EBOOT.PBP, and checks a rebuilt
// one against it.
//   sample-package make PATH
//   sample-package check PATH TITLE    (the package PATH was made by "make")
#include <cstring>
#include <iostream>
#include <string>

#include "tools/psp_formats.hpp"
#include "tools/stand_ins.hpp"

int main(int argc, char** argv) {
  try {
    if (argc == 3 && std::strcmp(argv[1], "make") == 0) {
      psp::writeFile(argv[2], psp::buildPbp(sampleMembers()));
      return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "check") == 0) {
      const psp::PbpMembers original = sampleMembers();
      const psp::PbpMembers rebuilt = psp::parsePbp(psp::readFile(argv[2]));
      const psp::Sfo sfo = psp::parseSfo(rebuilt[psp::paramSfo]);
      const auto title = sfo.find("TITLE");
      if (title == sfo.end() || std::get<std::string>(title->second) != argv[3]) {
        std::cerr << "TITLE is not " << argv[3] << '\n';
        return 1;
      }
      for (std::size_t member = 1; member < psp::memberCount; ++member) {
        const bool kept = member == psp::icon0Png || member == psp::dataPsp;
        if (rebuilt[member] != (kept ? original[member] : psp::Bytes{})) {
          std::cerr << psp::unpackedNames[member] << " is not as it should be\n";
          return 1;
        }
      }
      return 0;
    }
    std::cerr << "usage: sample-package make PATH | check PATH TITLE\n";
  } catch (const std::exception& failure) {
    std::cerr << failure.what() << '\n';
  }
  return 1;
}
