#include "platform/files.hpp"

#include <string>
#include <unistd.h>

#include "platform/console.hpp"

namespace platform {

bool deleteFile(std::u16string_view name) {
  const std::string systemName = toSystemEncoding(name);
  return ::unlink(systemName.c_str()) == 0;
}

}  // namespace platform
