// Stand-in for mksfo.exe: mksfo.exe <title words...> <output>
// The title is the words before the last, joined by single blanks; none
// gives an empty title.

#include <stdexcept>

#include "tools/psp_formats.hpp"
#include "tools/stand_in.hpp"

int main(int argc, char** argv) {
  return runStandIn("mksfo.exe", argc, argv, [](const std::vector<std::string>& args) {
    if (args.empty()) {
      throw std::runtime_error("usage: mksfo.exe <title> <output>");
    }
    std::string title;
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
      title += (i == 0 ? "" : " ") + args[i];
    }
    psp::writeFile(args.back(), psp::buildSfo({{"CATEGORY", std::string("MG")}, {"TITLE", title}}));
  });
}
