#include "app/varnholt.hpp"
#include "rebuild/word_rule.hpp"

// The child gets an empty input and discarding outputs from the start. An
// interrupted wait is recorded in the thread's interrupt status and goes on
// to the child's end, so the next tool never starts while this one writes.
std::optional<platform::Process> Varnholt::runTool(const std::u16string& command, bool wait) {
  const std::u16string line = rebuild::commandLineOf(command);  // may throw: no word
  std::optional<platform::Process> process = platform::startProcess(line);
  if (process && wait) process->wait();
  return process;
}
