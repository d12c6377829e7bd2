#include "rebuild/pbp_filter.hpp"

namespace {

// Compared unit by unit, so no locale's case rules (Turkish dotless i and
// the like) can change which names pass.
bool isLetter(char16_t unit, char16_t small, char16_t capital) {
  return unit == small || unit == capital;
}

}  // namespace

bool PBPFilter::accept(const gui::FileEntry& entry) const {
  if (entry.isDirectory()) {
    return true;
  }
  const std::u16string name = entry.name();
  const std::size_t dot = name.rfind(u'.');
  // The dot must be neither the first nor the last unit of the name.
  if (dot == std::u16string::npos || dot == 0 || dot + 1 == name.size()) {
    return false;
  }
  const std::u16string_view extension = std::u16string_view(name).substr(dot + 1);
  return extension.size() == 3 && isLetter(extension[0], u'p', u'P') &&
         isLetter(extension[1], u'b', u'B') && isLetter(extension[2], u'p', u'P');
}

std::u16string PBPFilter::description() const {
  return u"PSP Executables";
}
