// Writes 64 MiB to its standard output and 64 MiB to its standard error.
// Exits 0 when every write succeeded, 3 otherwise.
#include <cerrno>
#include <unistd.h>
#include <vector>

static bool flood(int fd) {
  std::vector<char> block(64 * 1024, 'x');
  for (int i = 0; i < 1024; ++i) {
    std::size_t done = 0;
    while (done < block.size()) {
      const ssize_t n = write(fd, block.data() + done, block.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
  }
  return true;
}

int main() {
  const bool out = flood(STDOUT_FILENO);
  const bool err = flood(STDERR_FILENO);
  return out && err ? 0 : 3;
}
