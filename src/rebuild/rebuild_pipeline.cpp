#include "rebuild/rebuild_pipeline.hpp"

#include <string>
#include <span>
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

// Between double quotes a path reaches the tools intact unless it holds a
// quote itself or ends in a backslash, which would escape the closing quote.
bool quotable(std::u16string_view path) {
  return path.find(u'"') == std::u16string_view::npos && !path.ends_with(u'\\');
}

}  // namespace

bool rebuildPackage(const std::u16string& chosenPath,
                    const std::function<std::u16string()>& readName) {
  if (!quotable(chosenPath)) {
    platform::writeErrorLine(
        "Cannot rebuild " + platform::toSystemEncoding(chosenPath) +
        ": a path that holds a double quote or ends in a backslash cannot be handed to the tools");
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
