#include "rebuild/rebuild_pipeline.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "app/varnholt.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"
#include "platform/folder_lock.hpp"
#include "rebuild/package_file.hpp"
#include "rebuild/word_rule.hpp"

namespace {

namespace fs = std::filesystem;
using rebuild::Member;

constexpr std::u16string_view unpackedFilesNotTaken[] = {
    u"PARAM.SFO", u"ICON1.PMF", u"PIC1.PNG", u"SND0.AT3", u"UNKNOWN.PNG", u"UNKNOWN.PSAR"};
constexpr std::u16string_view packerInputs[] = {u"PARAM.SFO", u"ICON0.PNG", u"UNKNOWN.PSP"};
// Every name a press deletes, each once: a press that ends early leaves none
// of them for a later press to take.
constexpr std::u16string_view workingFiles[] = {u"PARAM.SFO",   u"ICON1.PMF",    u"PIC1.PNG",
                                                u"SND0.AT3",    u"UNKNOWN.PNG",  u"UNKNOWN.PSAR",
                                                u"ICON0.PNG",   u"UNKNOWN.PSP"};

// The working file each member of the new package is packed from, in the
// packer's order of members; none where the packer is given NULL.
constexpr std::array<std::u16string_view, rebuild::memberCount> packedFrom = {
    u"PARAM.SFO", u"ICON0.PNG", u"", u"", u"", u"", u"UNKNOWN.PSP", u""};

std::string shown(std::u16string_view text) { return platform::toSystemEncoding(text); }

// Deletes a working file; a file that is not there is what a deletion wants.
void deleteWorkingFile(std::u16string_view name) {
  const std::error_code error = platform::deleteFile(name);
  if (error && error != std::errc::no_such_file_or_directory)
    platform::writeErrorLine("Cannot delete " + shown(name) + ": " + error.message());
}

void deleteAll(std::span<const std::u16string_view> names) {
  for (std::u16string_view name : names) deleteWorkingFile(name);
}

// Runs one tool to its end; false, with the cause on standard error, when it
// did not start or did not succeed.
bool runStep(std::string_view tool, const std::u16string& command) {
  std::optional<platform::Process> process = Varnholt::runTool(command, true);
  if (!process) {
    platform::writeErrorLine(std::string(tool) + " could not be started: " +
                             platform::lastStartError().message());
    return false;
  }
  const platform::ExitStatus status = *process->exitStatus();
  if (status.success()) return true;
  platform::writeErrorLine(std::string(tool) +
                           (status.signalled ? " was ended by signal " : " failed with exit status ") +
                           std::to_string(status.code));
  return false;
}

// Whether every character reaches the tools as itself, not as a '?'.
bool toolsCanHold(std::u16string_view text) {
  const std::string encoded = platform::toToolEncoding(text);
  return std::count(encoded.begin(), encoded.end(), '?') == std::count(text.begin(), text.end(), u'?');
}

// Why a path would not reach the tools as the name of the chosen file, or
// none. Between double quotes it cannot hold a quote itself nor end in a
// backslash, which would escape the closing quote; and a '?' in place of a
// character would name another file.
std::optional<std::string> whyPathNotHandedOver(std::u16string_view path) {
  if (path.find(u'"') != std::u16string_view::npos || path.ends_with(u'\\'))
    return "a path that holds a double quote or ends in a backslash cannot be handed to the tools";
  if (!toolsCanHold(path)) return "the path holds characters that the tools' encoding cannot hold";
  return std::nullopt;
}

// Why a name would not reach the maker as one word, as typed, or none.
std::optional<std::string> whyNameNotHandedOver(std::u16string_view name) {
  if (name.empty()) return "it is empty";
  if (std::any_of(name.begin(), name.end(), [](char16_t c) { return rebuild::isWordRuleWhiteSpace(c) || c == u'"'; }))
    return "it holds white space or a double quote, which would cut it or change it on the way";
  // The command line, and the title with it, would end there.
  if (name.find(u'\0') != std::u16string_view::npos) return "it holds a NUL character";
  if (!toolsCanHold(name)) return "it holds characters that the tools' encoding cannot hold";
  return std::nullopt;
}

// The steps from the unpacker to the last deletion, each tool's work checked
// against the package itself. False, with the cause on standard error, at
// the first step that fails; the caller then deletes the working files.
class Steps {
 public:
  Steps(const std::u16string& chosenPath, const rebuild::PackageLayout& layout)
      : chosenPath(chosenPath), package(chosenPath), quotedPath(u"\"" + chosenPath + u"\""), layout(layout) {}

  bool run(const std::function<std::u16string()>& readName) {
    if (!runStep("unpack-pbp.exe", u".\\unpack-pbp.exe " + quotedPath) || !unpackedMembersHold()) return false;
    platform::writeStatusLine(u"PBP Unpacked");

    deleteAll(unpackedFilesNotTaken);
    platform::writeStatusLine(u"Files Deleted");

    const std::u16string name = readName();
    if (const std::optional<std::string> why = whyNameNotHandedOver(name)) {
      platform::writeErrorLine("The name cannot be handed to mksfo.exe: " + *why);
      return false;
    }
    if (!runStep("mksfo.exe", u".\\mksfo.exe " + name + u" PARAM.SFO")) return false;
    platform::writeStatusLine(u"SFO Made");

    if (!packInPlace()) return false;
    platform::writeStatusLine(u"PBP Packed");

    deleteAll(packerInputs);
    platform::writeStatusLine(u"Files Deleted");
    return true;
  }

 private:
  // The members the packer takes again are the package's own, byte for byte.
  bool unpackedMembersHold() const {
    for (std::size_t m = 0; m < rebuild::memberCount; ++m) {
      const Member member = static_cast<Member>(m);
      if (member == rebuild::paramSfo || packedFrom[m].empty()) continue;  // a new PARAM.SFO is made
      if (!rebuild::memberHolds(package, layout, member, fs::path(packedFrom[m]))) {
        platform::writeErrorLine("unpack-pbp.exe left a " + shown(packedFrom[m]) +
                                 " that differs from the package's " + rebuild::memberNames[m] + " member");
        return false;
      }
    }
    return true;
  }

  // The package the packer wrote holds exactly what it was given.
  bool packedPackageHolds() const {
    const std::variant<rebuild::PackageLayout, std::string> packed = rebuild::readPackageLayout(package);
    if (const std::string* why = std::get_if<std::string>(&packed)) {
      platform::writeErrorLine("pack-pbp.exe wrote a package that cannot be read back: " + *why);
      return false;
    }
    const rebuild::PackageLayout& packedLayout = std::get<rebuild::PackageLayout>(packed);
    for (std::size_t m = 0; m < rebuild::memberCount; ++m) {
      const Member member = static_cast<Member>(m);
      const std::string whose = std::string("pack-pbp.exe wrote a package whose ") + rebuild::memberNames[m];
      if (packedFrom[m].empty() ? packedLayout.size(member) != 0
                                : !rebuild::memberHolds(package, packedLayout, member, fs::path(packedFrom[m]))) {
        platform::writeErrorLine(whose + (packedFrom[m].empty() ? " member is not empty"
                                                                : " member differs from " + shown(packedFrom[m])));
        return false;
      }
    }
    return true;
  }

  // Runs the packer over the package with an intact copy kept beside the
  // tools until the new package checks out; otherwise the package is put back.
  bool packInPlace() {
    const std::optional<std::u16string> copy = keepCopy();
    if (!copy) return false;
    bool packed = false;
    try {
      packed = runStep("pack-pbp.exe", u".\\pack-pbp.exe " + quotedPath +
                                           u" PARAM.SFO ICON0.PNG NULL NULL NULL NULL UNKNOWN.PSP NULL") &&
               packedPackageHolds();
    } catch (...) {
      putBack(*copy);
      throw;
    }
    if (packed)
      deleteWorkingFile(*copy);
    else
      putBack(*copy);
    return packed;
  }

  // The copy's name: ORIGINAL.PBP, or the next free ORIGINAL-N.PBP, so that
  // a copy an earlier press could not put back is never overwritten.
  std::optional<std::u16string> keepCopy() const {
    std::error_code error;
    for (int n = 1; n <= 1000; ++n) {
      const std::string number = n == 1 ? "" : "-" + std::to_string(n);
      const std::u16string name = u"ORIGINAL" + std::u16string(number.begin(), number.end()) + u".PBP";
      error = platform::copyToNewFile(package, fs::path(name));
      if (error != std::errc::file_exists) {
        if (!error) return name;
        break;
      }
    }
    platform::writeErrorLine("Cannot keep a copy of " + shown(chosenPath) +
                             " before packing, so it is left as it is: " + error.message());
    return std::nullopt;
  }

  // Writes the copy back into the package, unless it still is as it was.
  void putBack(const std::u16string& copy) const {
    bool unchanged = false;
    try {
      unchanged = rebuild::sameContents(package, fs::path(copy));
    } catch (const std::system_error&) {
      // unreadable now: write it back
    }
    const std::error_code error = unchanged ? std::error_code() : platform::overwriteInPlace(package, fs::path(copy));
    if (error) {
      platform::writeErrorLine("Cannot put " + shown(chosenPath) + " back as it was (" + error.message() +
                               "); its intact copy is " + shown(fs::absolute(fs::path(copy)).u16string()));
      return;
    }
    deleteWorkingFile(copy);
  }

  const std::u16string& chosenPath;
  const fs::path package;
  const std::u16string quotedPath;
  const rebuild::PackageLayout& layout;
};

}  // namespace

bool rebuildPackage(const std::u16string& chosenPath,
                    const std::function<std::u16string()>& readName) {
  const auto refuse = [&](const std::string& why) {
    platform::writeErrorLine("Cannot rebuild " + shown(chosenPath) + ": " + why);
    return false;
  };
  if (const std::optional<std::string> why = whyPathNotHandedOver(chosenPath)) return refuse(*why);
  const platform::WorkingFolderLock lock;
  if (lock.error() == std::errc::resource_unavailable_try_again)
    return refuse("another press is running in this working folder");
  if (lock.error()) return refuse("the working folder cannot be locked: " + lock.error().message());
  const std::variant<rebuild::PackageLayout, std::string> layout = rebuild::readPackageLayout(fs::path(chosenPath));
  if (const std::string* why = std::get_if<std::string>(&layout)) return refuse(*why);

  platform::writeStatusLine(chosenPath);
  bool rebuilt = false;
  try {
    rebuilt = Steps(chosenPath, std::get<rebuild::PackageLayout>(layout)).run(readName);
  } catch (...) {
    deleteAll(workingFiles);
    throw;
  }
  if (!rebuilt) deleteAll(workingFiles);
  return rebuilt;
}
