// A later start, as a process of its own: claims the instance with its
// arguments joined by line feeds. Exit code 0 handed off, 1 primary, 2 failed.
//
// With "@front" first it only hands off (1: nobody runs), and its step that
// permits the listener to the front signals the event "qb-test-front-<pid>"
// of the pid it was given, a moment late so that a message sent before the
// step reaches the listener first.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "platform/win32/instance_pipe_win32.h"
#include "platform/win32/text_win32.h"

namespace {

void signal_front_permitted(DWORD listener_pid) {
  Sleep(300);
  std::wstring name = L"qb-test-front-" + std::to_wstring(listener_pid);
  HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str());
  if (!event) return;
  SetEvent(event);
  CloseHandle(event);
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  int first = 1;
  const bool front = argc > 1 && std::wstring(argv[1]) == L"@front";
  if (front) ++first;
  std::string message;
  for (int i = first + 1; i < argc; ++i) message += qb::win32::narrow(argv[i]) + (i + 1 < argc ? "\n" : "");
  std::string name = argc > first ? qb::win32::narrow(argv[first]) : "qb-instance-test";
  LocalFree(argv);
  if (message == "@big") message.assign(qb::win32::kMaxInstanceMessage + 1, 'x');
  if (front) {
    std::string error;
    switch (qb::win32::hand_off_to_instance(name, message, error, signal_front_permitted)) {
      case qb::win32::HandOffResult::delivered: return 0;
      case qb::win32::HandOffResult::nobody_running: return 1;
      default: std::fprintf(stderr, "%s\n", error.c_str()); return 2;
    }
  }
  std::unique_ptr<qb::win32::InstanceOwner> owner;
  std::string error;
  switch (qb::win32::claim_instance(name, message, nullptr, owner, error)) {
    case qb::win32::InstanceRole::handed_off: return 0;
    case qb::win32::InstanceRole::primary: return 1;
    case qb::win32::InstanceRole::failed: std::fprintf(stderr, "%s\n", error.c_str()); return 2;
  }
  return 3;
}
