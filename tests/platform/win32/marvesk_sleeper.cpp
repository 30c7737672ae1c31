// A process for the process tests to find and end: it waits a minute and leaves.
#include <windows.h>

int main() {
  Sleep(60000);
  return 7;
}
