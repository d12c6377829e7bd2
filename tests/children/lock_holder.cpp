// Holds the working folder's lock as a press in another process would:
// lock_holder <signal-folder>. Creates <signal-folder>/held once it has the
// lock, and lets go of it (by ending) once <signal-folder>/release appears.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/folder_lock.hpp"

int main(int argc, char** argv) {
  if (argc != 2) return 64;
  const std::filesystem::path signals = argv[1];
  const platform::WorkingFolderLock lock;
  if (lock.error()) return 1;
  std::ofstream(signals / "held") << "held";
  while (!std::filesystem::exists(signals / "release")) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return 0;
}
