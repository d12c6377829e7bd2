// Windows flooder: writes 64 MiB to its standard output and 64 MiB to its
// standard error, through the handles themselves. Exits 0 when every write
// succeeded, 3 otherwise.
#include <vector>
#include <windows.h>

static bool flood(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  std::vector<char> block(64 * 1024, 'x');
  for (int i = 0; i < 1024; ++i) {
    DWORD done = 0;
    while (done < block.size()) {
      DWORD n = 0;
      if (!WriteFile(handle, block.data() + done, static_cast<DWORD>(block.size() - done), &n, nullptr)) return false;
      done += n;
    }
  }
  return true;
}

int main() {
  const bool out = flood(STD_OUTPUT_HANDLE);
  const bool err = flood(STD_ERROR_HANDLE);
  return out && err ? 0 : 3;
}
