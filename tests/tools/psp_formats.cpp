/*
 * Writes and reads both formats as little-endian byte buffers. buildPbp and parsePbp convert
 * between eight member buffers and a package that starts with a 40-byte header of offsets.
 * buildSfo and parseSfo do the same for a map of texts and 32-bit integers. The parsers run
 * checkHeader before reading any offset and throw FormatError on any bounds or format breach.
 */
#include "tools/psp_formats.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>

namespace psp {

const std::array<const char*, memberCount> unpackedNames = {
    "PARAM.SFO", "ICON0.PNG", "ICON1.PMF", "UNKNOWN.PNG",
    "PIC1.PNG",  "SND0.AT3",  "UNKNOWN.PSP", "UNKNOWN.PSAR"};

namespace {

// Magic, version and eight 32-bit member offsets: 4 + 4 + 8 × 4 = 40.
constexpr std::size_t pbpHeaderSize = 40;
constexpr std::size_t sfoHeaderSize = 20;
constexpr std::size_t sfoIndexEntrySize = 16;
constexpr std::uint16_t sfoText = 0x0204;
constexpr std::uint16_t sfoInteger = 0x0404;
constexpr std::array<unsigned char, 4> pbpMagic = {0x00, 'P', 'B', 'P'};
constexpr std::array<unsigned char, 4> pbpVersion = {0x00, 0x00, 0x01, 0x00};
constexpr std::array<unsigned char, 4> sfoMagic = {0x00, 'P', 'S', 'F'};
constexpr std::array<unsigned char, 4> sfoVersion = {0x01, 0x01, 0x00, 0x00};

// Low byte first; bits above 16 are dropped, so put32 passes each half separately.
void put16(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<unsigned char>(value));
  out.push_back(static_cast<unsigned char>(value >> 8));
}

void put32(Bytes& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

void putBytes(Bytes& out, const auto& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

void padTo4(Bytes& out) { out.resize((out.size() + 3) / 4 * 4, 0); }

std::uint32_t get16(const Bytes& in, std::size_t at) { return in[at] | in[at + 1] << 8; }

std::uint32_t get32(const Bytes& in, std::size_t at) {
  return get16(in, at) | static_cast<std::uint32_t>(get16(in, at + 2)) << 16;
}

// Both formats begin with a 4-byte magic and a 4-byte version.
void checkHeader(const Bytes& in, std::size_t headerSize, const std::array<unsigned char, 4>& magic,
                 const std::array<unsigned char, 4>& version, const std::string& format) {
  if (in.size() < headerSize) {
    throw FormatError("not a " + format + ": shorter than its header");
  }
  if (!std::equal(magic.begin(), magic.end(), in.begin())) {
    throw FormatError("not a " + format + ": wrong magic");
  }
  if (!std::equal(version.begin(), version.end(), in.begin() + 4)) {
    throw FormatError("unknown " + format + " version");
  }
}

// Throws rather than letting a size wrap, so 70000 fails as a 16-bit key offset.
template <typename Field>
Field checked(std::size_t value) {
  if (value > std::numeric_limits<Field>::max()) {
    throw FormatError("too large for its field");
  }
  return static_cast<Field>(value);
}

std::uint32_t checked32(std::size_t value) { return checked<std::uint32_t>(value); }

}  // namespace

// Offsets come first, then the members back to back. An absent member gets the offset where the
// next one starts, so it spans zero bytes. Members of 3 and 5 bytes followed by empties give
// offsets 40, 43, 48, 48.
Bytes buildPbp(const PbpMembers& members) {
  Bytes out;
  putBytes(out, pbpMagic);
  putBytes(out, pbpVersion);
  std::size_t offset = pbpHeaderSize;
  for (const Bytes& member : members) {
    put32(out, checked32(offset));
    offset += member.size();
  }
  for (const Bytes& member : members) {
    putBytes(out, member);
  }
  return out;
}

PbpMembers parsePbp(const Bytes& package) {
  checkHeader(package, pbpHeaderSize, pbpMagic, pbpVersion, "PBP");
  // The extra slot holds the package size, so member i runs from offsets[i] to offsets[i + 1] and
  // the last member ends at the package's end.
  std::array<std::size_t, memberCount + 1> offsets;
  for (std::size_t i = 0; i < memberCount; ++i) {
    offsets[i] = get32(package, 8 + 4 * i);
  }
  offsets[memberCount] = package.size();
  if (offsets[0] < pbpHeaderSize) {
    throw FormatError("PBP member offset inside the header");
  }
  // Against that trailing size, the sort check also rejects any offset past the end.
  if (!std::is_sorted(offsets.begin(), offsets.end())) {
    throw FormatError("PBP member offsets out of order or past the end");
  }
  PbpMembers members;
  for (std::size_t i = 0; i < memberCount; ++i) {
    members[i].assign(package.begin() + offsets[i], package.begin() + offsets[i + 1]);
  }
  return members;
}

// Entries go in the map's key order. Each adds a 16-byte index record: key offset and format (16
// bits each), then used length, padded length and value offset (32 bits each).
Bytes buildSfo(const Sfo& entries) {
  Bytes keys;
  Bytes values;
  Bytes index;
  for (const auto& [key, value] : entries) {
    put16(index, checked<std::uint16_t>(keys.size()));
    putBytes(keys, key);
    keys.push_back(0);
    std::size_t used = 0;
    const std::size_t start = values.size();
    if (const auto* text = std::get_if<std::string>(&value)) {
      put16(index, sfoText);
      putBytes(values, *text);
      values.push_back(0);
      used = text->size() + 1;
    } else {
      put16(index, sfoInteger);
      put32(values, std::get<std::uint32_t>(value));
      used = 4;
    }
    // Each value starts on a four-byte boundary, so "MG" uses 3 bytes but takes 4.
    padTo4(values);
    put32(index, checked32(used));
    put32(index, checked32(values.size() - start));
    put32(index, checked32(start));
  }
  // Padded once after all keys, so "CATEGORY\0TITLE\0" takes 16 bytes, not 15.
  padTo4(keys);

  Bytes out;
  putBytes(out, sfoMagic);
  putBytes(out, sfoVersion);
  // Two entries give a 32-byte index, so keys start at 52 and values at 52 + 16 = 68.
  const std::size_t keyTable = sfoHeaderSize + index.size();
  put32(out, checked32(keyTable));
  put32(out, checked32(keyTable + keys.size()));
  put32(out, checked32(entries.size()));
  putBytes(out, index);
  putBytes(out, keys);
  putBytes(out, values);
  return out;
}

Sfo parseSfo(const Bytes& data) {
  checkHeader(data, sfoHeaderSize, sfoMagic, sfoVersion, "SFO");
  const std::size_t keyTable = get32(data, 8);
  const std::size_t dataTable = get32(data, 12);
  const std::size_t count = get32(data, 16);
  // Bounding count first keeps count * sfoIndexEntrySize from overflowing and keeps every index
  // record read below inside data.
  if (count > (data.size() - sfoHeaderSize) / sfoIndexEntrySize ||
      keyTable < sfoHeaderSize + count * sfoIndexEntrySize || keyTable > dataTable ||
      dataTable > data.size()) {
    throw FormatError("SFO tables out of place");
  }
  Sfo entries;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = sfoHeaderSize + i * sfoIndexEntrySize;
    const std::size_t keyStart = keyTable + get16(data, at);
    const std::uint32_t format = get16(data, at + 2);
    // The padded length at at + 8 is not read; only used decides how much is taken.
    const std::size_t used = get32(data, at + 4);
    const std::size_t valueStart = dataTable + get32(data, at + 12);
    if (keyStart >= dataTable) {
      throw FormatError("SFO key out of place");
    }
    const auto keyEnd = std::find(data.begin() + keyStart, data.begin() + dataTable, 0);
    if (keyEnd == data.begin() + dataTable) {
      throw FormatError("SFO key not zero-ended");
    }
    // Written as a subtraction, so a huge used cannot overflow valueStart + used.
    if (valueStart > data.size() || used > data.size() - valueStart) {
      throw FormatError("SFO value past the end");
    }
    std::string key(data.begin() + keyStart, keyEnd);
    const auto value = data.begin() + valueStart;
    if (format == sfoText) {
      // used counts the stored zero byte, which the resulting text then drops.
      if (used == 0 || value[used - 1] != 0) {
        throw FormatError("SFO text " + key + " not zero-ended");
      }
      entries[key] = std::string(value, value + (used - 1));
    } else if (format == sfoInteger && used == 4) {
      entries[key] = get32(data, valueStart);
    } else {
      throw FormatError("SFO entry " + key + " of unknown format");
    }
  }
  return entries;
}

Bytes readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // is_regular_file also refuses a directory even when the stream opened.
  if (!in || !std::filesystem::is_regular_file(path)) {
    throw std::runtime_error("cannot read " + path.string());
  }
  Bytes data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) {
    throw std::runtime_error("cannot read " + path.string());
  }
  return data;
}

void writeFile(const std::filesystem::path& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  // Closing flushes the buffer. A failed open, write or flush leaves the stream failed, so one
  // check covers all three.
  out.close();
  if (!out) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

}  // namespace psp
