#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

namespace rebuild {

// The eight members of a package, in the order its header gives them.
constexpr std::size_t memberCount = 8;
enum Member : std::size_t { paramSfo, icon0Png, icon1Pmf, pic0Png, pic1Png, snd0At3, dataPsp, dataPsar };
extern const std::array<const char*, memberCount> memberNames;

// Where each member of a package lies, as its header says.
class PackageLayout {
 public:
  explicit PackageLayout(const std::array<std::uint64_t, memberCount + 1>& bounds) : bounds(bounds) {}
  std::uint64_t offset(Member member) const { return bounds[member]; }
  std::uint64_t size(Member member) const { return bounds[member + 1] - bounds[member]; }

 private:
  std::array<std::uint64_t, memberCount + 1> bounds;  // the members' offsets, then the file's size
};

// Reads the file at `path` as a package: a regular file of at least 40
// bytes, the signature 00 50 42 50, then eight little-endian 32-bit member
// offsets that never decrease, the first at least 40 and the last at most the
// file's size. Gives the layout, or why the file is not such a package.
std::variant<PackageLayout, std::string> readPackageLayout(const std::filesystem::path& path);

// Whether `member` of the package at `package` holds, byte for byte, what the
// file `file` holds; a file that is not there holds nothing. Read in blocks,
// so neither is ever held whole. Throws std::system_error when a file that is
// there cannot be read.
bool memberHolds(const std::filesystem::path& package, const PackageLayout& layout, Member member,
                 const std::filesystem::path& file);

// Whether two files hold the same bytes, read in blocks. Throws
// std::system_error when either cannot be read.
bool sameContents(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace rebuild
