/*
 * Reads a PBP package's header into member bounds and checks, in 1 MiB blocks, whether a member or
 * a whole file matches another file on disk. readPackageLayout checks the signature and the
 * offsets and gives a PackageLayout, or the reason as text. memberHolds and sameContents compare
 * sizes first, then read two Readers side by side through sameBytes; a read failure there throws
 * std::system_error.
 */
#include "rebuild/package_file.hpp"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

namespace rebuild {

const std::array<const char*, memberCount> memberNames = {
    "PARAM.SFO", "ICON0.PNG", "ICON1.PMF", "PIC0.PNG", "PIC1.PNG", "SND0.AT3", "DATA.PSP", "DATA.PSAR"};

namespace {

namespace fs = std::filesystem;

// 40 bytes: the 4-byte signature, 4 bytes that are not checked, then eight 4-byte member offsets
// starting at byte 8.
constexpr std::size_t headerSize = 8 + 4 * memberCount;
constexpr std::size_t blockSize = 1 << 20;

[[noreturn]] void throwReadError(const fs::path& path) {
  // A failed stream need not set errno, so EIO stands in for 0.
  throw std::system_error(errno ? errno : EIO, std::generic_category(), "cannot read " + path.string());
}

// A file read from a given offset in blocks.
class Reader {
 public:
  Reader(const fs::path& path, std::uint64_t from) : path(path), stream(path, std::ios::binary) {
    if (!stream || !stream.seekg(static_cast<std::streamoff>(from))) throwReadError(path);
  }
  // The next `count` bytes at most; fewer only at the file's end.
  std::size_t read(char* into, std::size_t count) {
    stream.read(into, static_cast<std::streamsize>(count));
    // Only bad() counts as an error: a short read at the end sets eof and fail, and gcount still
    // gives the bytes read.
    if (stream.bad()) throwReadError(path);
    return static_cast<std::size_t>(stream.gcount());
  }

 private:
  // Held by reference, so a Reader must not outlive the path it was built from.
  const fs::path& path;
  std::ifstream stream;
};

// Whether the next `length` bytes of both readers are the same.
bool sameBytes(Reader& a, Reader& b, std::uint64_t length) {
  // Two 1 MiB blocks, left uninitialized; only the first `got` bytes of each are compared.
  const auto blocks = std::make_unique_for_overwrite<char[]>(2 * blockSize);
  char* const first = blocks.get();
  char* const second = first + blockSize;
  while (length > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length, blockSize));
    const std::size_t got = a.read(first, want);
    if (b.read(second, want) != got || !std::equal(first, first + got, second)) return false;
    // With 300 bytes left in both files but 1 MiB still wanted, the 300 match, yet the length was
    // not reached.
    if (got < want) return false;  // a file ended early
    length -= got;
  }
  return true;
}

std::uint64_t sizeOf(const fs::path& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  if (error) throw std::system_error(error, "cannot read " + path.string());
  return size;
}

}  // namespace

std::variant<PackageLayout, std::string> readPackageLayout(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error || !fs::exists(status)) return "there is no such file";
  if (!fs::is_regular_file(status)) return "it is not a file";
  const std::uint64_t size = fs::file_size(path, error);
  if (error) return "it cannot be read: " + error.message();

  unsigned char header[headerSize];
  std::ifstream stream(path, std::ios::binary);
  if (!stream) return "it cannot be read";
  stream.read(reinterpret_cast<char*>(header), headerSize);
  if (static_cast<std::size_t>(stream.gcount()) < headerSize)
    return "it is too short to be a PSP package";
  if (header[0] != 0 || header[1] != 'P' || header[2] != 'B' || header[3] != 'P')
    return "it is not a PSP package (no PBP signature)";

  std::array<std::uint64_t, memberCount + 1> bounds{};
  for (std::size_t i = 0; i < memberCount; ++i) {
    const unsigned char* field = header + 8 + 4 * i;
    // Little-endian: the bytes 28 00 00 00 give 40.
    bounds[i] = std::uint64_t(field[0]) | std::uint64_t(field[1]) << 8 | std::uint64_t(field[2]) << 16 |
                std::uint64_t(field[3]) << 24;
  }
  // The file's size closes the last member, so DATA.PSAR's size is the file's size minus its
  // offset.
  bounds[memberCount] = size;
  // Offsets never decrease, so a first offset of at least 40 keeps every member out of the header.
  if (bounds[0] < headerSize) return "its header is damaged: a member lies inside the header";
  for (std::size_t i = 0; i < memberCount; ++i) {
    if (bounds[i] > size) return "its header is damaged: a member lies past the end of the file";
    if (bounds[i] > bounds[i + 1]) return "its header is damaged: its member offsets decrease";
  }
  return PackageLayout(bounds);
}

bool memberHolds(const fs::path& package, const PackageLayout& layout, Member member, const fs::path& file) {
  std::error_code error;
  const fs::file_status status = fs::status(file, error);
  // An absent file matches only an empty member.
  if (!fs::exists(status)) return layout.size(member) == 0;
  // Sizes differ, so no bytes need reading.
  if (!fs::is_regular_file(status) || sizeOf(file) != layout.size(member)) return false;
  Reader inPackage(package, layout.offset(member));
  Reader inFile(file, 0);
  return sameBytes(inPackage, inFile, layout.size(member));
}

bool sameContents(const fs::path& a, const fs::path& b) {
  const std::uint64_t size = sizeOf(a);
  if (sizeOf(b) != size) return false;
  Reader first(a, 0);
  Reader second(b, 0);
  return sameBytes(first, second, size);
}

}  // namespace rebuild
