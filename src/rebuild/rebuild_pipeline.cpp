#include "rebuild/rebuild_pipeline.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "app/varnholt.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"

namespace {

constexpr std::u16string_view unpackedFilesNotTaken[] = {
    u"PARAM.SFO", u"ICON1.PMF", u"PIC1.PNG", u"SND0.AT3", u"UNKNOWN.PNG", u"UNKNOWN.PSAR"};
constexpr std::u16string_view packerInputs[] = {u"PARAM.SFO", u"ICON0.PNG", u"UNKNOWN.PSP"};

void deleteAll(std::span<const std::u16string_view> names) {
  for (std::u16string_view name : names) platform::deleteFile(name);  // outcome not needed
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

// Why a path would not reach the tools as the name of the chosen file, or
// none. Between double quotes it cannot hold a quote itself nor end in a
// backslash, which would escape the closing quote; and every character must
// survive the system's 8-bit encoding, or a "?" would name another file.
std::optional<std::string> whyNotHandedOver(std::u16string_view path) {
  if (path.find(u'"') != std::u16string_view::npos || path.ends_with(u'\\'))
    return "a path that holds a double quote or ends in a backslash cannot be handed to the tools";
  const std::string encoded = platform::toSystemEncoding(path);
  if (std::count(encoded.begin(), encoded.end(), '?') != std::count(path.begin(), path.end(), u'?'))
    return "the path holds characters that the system's encoding cannot hand to the tools";
  return std::nullopt;
}

}  // namespace

bool rebuildPackage(const std::u16string& chosenPath,
                    const std::function<std::u16string()>& readName) {
  if (const std::optional<std::string> why = whyNotHandedOver(chosenPath)) {
    platform::writeErrorLine("Cannot rebuild " + platform::toSystemEncoding(chosenPath) + ": " + *why);
    return false;
  }
  platform::writeStatusLine(chosenPath);

  const std::u16string quotedPath = u"\"" + chosenPath + u"\"";
  if (!runStep("unpack-pbp.exe", u".\\unpack-pbp.exe " + quotedPath)) return false;
  platform::writeStatusLine(u"PBP Unpacked");

  deleteAll(unpackedFilesNotTaken);
  platform::writeStatusLine(u"Files Deleted");

  const std::u16string name = readName();
  if (!runStep("mksfo.exe", u".\\mksfo.exe " + name + u" PARAM.SFO")) return false;
  platform::writeStatusLine(u"SFO Made");

  if (!runStep("pack-pbp.exe", u".\\pack-pbp.exe " + quotedPath +
                                   u" PARAM.SFO ICON0.PNG NULL NULL NULL NULL UNKNOWN.PSP NULL"))
    return false;
  platform::writeStatusLine(u"PBP Packed");

  deleteAll(packerInputs);
  platform::writeStatusLine(u"Files Deleted");
  return true;
}
