#include "platform/files.hpp"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/console.hpp"

namespace platform {

namespace {

std::error_code lastError() { return std::error_code(errno, std::generic_category()); }

// A descriptor closed with its owner.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd(fd) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd; }
  // Closes now, for the error a delayed write may report there.
  std::error_code close() {
    const int closing = fd;
    fd = -1;
    return ::close(closing) == 0 ? std::error_code() : lastError();
  }

 private:
  int fd;
};

// Copies all of `from` (from its start) to `to` at its current offset: in
// the kernel where it can, in blocks where it cannot.
std::error_code copyAll(int from, int to) {
  for (;;) {
    const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
    if (copied == 0) return {};
    if (copied > 0) continue;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return lastError();
    break;  // not between these files: copy through user space from here
  }
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got == 0) return {};
    if (got < 0) {
      if (errno == EINTR) continue;
      return lastError();
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(to, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return lastError();
      }
      done += put;
    }
  }
}

}  // namespace

std::error_code deleteFile(std::u16string_view name) {
  const std::string toolName = toToolEncoding(name);
  return ::unlink(toolName.c_str()) == 0 ? std::error_code() : lastError();
}

std::error_code copyToNewFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  Descriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (source.get() < 0) return lastError();
  Descriptor copy(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (copy.get() < 0) return lastError();
  std::error_code error = copyAll(source.get(), copy.get());
  if (!error) error = copy.close();
  if (error) ::unlink(to.c_str());
  return error;
}

std::error_code overwriteInPlace(const std::filesystem::path& target, const std::filesystem::path& source) {
  Descriptor from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (from.get() < 0) return lastError();
  // No O_TRUNC: until the copy is whole, the file is cut only where it ends.
  Descriptor to(::open(target.c_str(), O_WRONLY | O_CLOEXEC));
  if (to.get() < 0) return lastError();
  if (std::error_code error = copyAll(from.get(), to.get())) return error;
  const off_t end = ::lseek(to.get(), 0, SEEK_CUR);
  if (end < 0 || ::ftruncate(to.get(), end) != 0) return lastError();
  return to.close();
}

}  // namespace platform
