// A later start, as a process of its own: hands its arguments, joined by line
// feeds, to the running instance as the program does (the local socket). Exit
// code 0 handed off, 1 nobody listened and it took the place itself, 2 failed,
// 3 told to wait for the next instance. "@longest" and "@too-long" as the
// message send one of the listener's limit and one a byte longer.
//
// With "@front" first it only hands off (1: nobody runs), and its step that
// permits the listener to the front signals the event "qb-test-front-<pid>"
// of the pid it was given, a moment late so that a message sent before the
// step reaches the listener first.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "platform/local_socket.h"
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
  if (message == "@longest") message.assign(qb::platform::local_socket_max_message, 'x');
  if (message == "@too-long") message.assign(qb::platform::local_socket_max_message + 1, 'x');
  if (front) {
    std::string error;
    switch (qb::win32::hand_off_to_instance(name, message, error, signal_front_permitted)) {
      case qb::win32::HandOffResult::delivered: return 0;
      case qb::win32::HandOffResult::nobody_running: return 1;
      default: std::fprintf(stderr, "%s\n", error.c_str()); return 2;
    }
  }
  switch (qb::platform::local_socket_send(name, message)) {
    case qb::platform::SendResult::delivered: return 0;
    case qb::platform::SendResult::leaving: return 3;
    case qb::platform::SendResult::failed: return 2;
    case qb::platform::SendResult::nobody_listening: break;
  }
  bool taken = false;
  std::string error;
  if (qb::platform::local_socket_listen(name, nullptr, taken, error)) return 1;
  std::fprintf(stderr, "%s\n", error.c_str());
  return 2;
}
