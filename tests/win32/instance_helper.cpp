// A later start, as a process of its own: claims the instance with its
// arguments joined by line feeds. Exit code 0 handed off, 1 primary, 2 failed.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "platform/win32/instance_pipe_win32.h"
#include "platform/win32/text_win32.h"

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::string message;
  for (int i = 2; i < argc; ++i) message += qb::win32::narrow(argv[i]) + (i + 1 < argc ? "\n" : "");
  std::string name = argc > 1 ? qb::win32::narrow(argv[1]) : "qb-instance-test";
  LocalFree(argv);
  if (message == "@big") message.assign(qb::win32::kMaxInstanceMessage + 1, 'x');
  std::unique_ptr<qb::win32::InstanceOwner> owner;
  std::string error;
  switch (qb::win32::claim_instance(name, message, nullptr, owner, error)) {
    case qb::win32::InstanceRole::handed_off: return 0;
    case qb::win32::InstanceRole::primary: return 1;
    case qb::win32::InstanceRole::failed: std::fprintf(stderr, "%s\n", error.c_str()); return 2;
  }
  return 3;
}
