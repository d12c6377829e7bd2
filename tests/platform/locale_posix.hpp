#pragma once

// Whether the environment's locale, which names the system encoding, is a
// UTF-8 one (the program's own locale aside).

#include <langinfo.h>
#include <locale.h>
#include <string>

inline bool environmentIsUtf8() {
  locale_t locale = newlocale(LC_CTYPE_MASK, "", locale_t{});
  if (!locale) return false;
  const std::string codeset = nl_langinfo_l(CODESET, locale);
  freelocale(locale);
  return codeset == "UTF-8";
}
