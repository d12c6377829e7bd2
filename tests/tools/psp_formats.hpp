#pragma once

// The PSP package (PBP) and parameter file (SFO) formats, as far as the
// stand-in tools and the tests need them. Plain C++: also built for Windows.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace psp {

using Bytes = std::vector<unsigned char>;

// Raised for input that is not a well-formed PBP or SFO.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The eight members of a package, in header order; an empty member is absent.
constexpr std::size_t memberCount = 8;
using PbpMembers = std::array<Bytes, memberCount>;

enum Member : std::size_t { paramSfo, icon0Png, icon1Pmf, pic0Png, pic1Png, snd0At3, dataPsp, dataPsar };

// The names the unpacker gives the members in its working directory.
extern const std::array<const char*, memberCount> unpackedNames;

Bytes buildPbp(const PbpMembers& members);
PbpMembers parsePbp(const Bytes& package);

// An SFO entry's value: a UTF-8 text or a 32-bit integer.
using SfoValue = std::variant<std::string, std::uint32_t>;
// Keyed by name; the map keeps the keys in the order the format wants.
using Sfo = std::map<std::string, SfoValue>;

Bytes buildSfo(const Sfo& entries);
Sfo parseSfo(const Bytes& data);

// Whole-file input and output; both throw std::runtime_error on failure.
Bytes readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const Bytes& data);

}  // namespace psp
