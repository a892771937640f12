/*
 * Keeps one instance per user. The first process creates and holds a named mutex and serves a
 * named pipe on a background thread. Later starts find the mutex held, send their message over the
 * pipe, and wait for a one-byte reply. Both names end in the user's SID, and each end checks the
 * other process's user before going on. Messages are a four-byte little-endian length followed by
 * the bytes; once leaving_ is set, the listener replies with the leaving byte and drops the
 * message.
 */
#include "platform/win32/instance_pipe_win32.h"

#include <sddl.h>

#include <vector>

#include "platform/local_socket.h"
#include "platform/win32/text_win32.h"

namespace qb::win32 {
namespace {

constexpr char kAck = '\x06';
constexpr char kLeaving = '\x15';
// A client keeps retrying the pipe for up to five seconds in all.
constexpr DWORD kConnectWaitMs = 5000;

// The SID of the user that runs the process, as text; empty when unknown.
std::wstring process_user_sid(HANDLE process) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
  std::vector<BYTE> buffer(256);
  DWORD size = 0;
  std::wstring sid;
  // The first call with 256 bytes either succeeds or reports the size it needs; the buffer grows
  // only for ERROR_INSUFFICIENT_BUFFER, and the second call is made either way.
  if (!GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()), &size) &&
      GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    buffer.resize(size);
  }
  if (GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()), &size)) {
    wchar_t* text = nullptr;
    if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
      sid = text;
      LocalFree(text);
    }
  }
  CloseHandle(token);
  return sid;
}

// Pipe names are machine-wide: the other end must run as this same user.
bool same_user(ULONG pid) {
  // Limited query access is enough to open the process token.
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return false;
  std::wstring theirs = process_user_sid(process);
  CloseHandle(process);
  // An unreadable SID on either side counts as a different user.
  return !theirs.empty() && theirs == process_user_sid(GetCurrentProcess());
}

// Writes the message and waits for the listener's acknowledgement.
HandOffResult send_message(const std::wstring& pipe_name, const std::string& message, std::string& error,
                           const std::function<void(DWORD)>& permit) {
  ULONGLONG deadline = GetTickCount64() + kConnectWaitMs;
  HANDLE pipe = INVALID_HANDLE_VALUE;
  for (;;) {
    pipe = CreateFileW(pipe_name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (pipe != INVALID_HANDLE_VALUE) break;
    DWORD code = GetLastError();
    if (GetTickCount64() >= deadline) {
      error = "the running instance did not answer: " + system_error_text(code);
      return HandOffResult::failed;
    }
    // Busy: another start is talking to it; missing: it is still starting.
    if (code == ERROR_PIPE_BUSY)
      WaitNamedPipeW(pipe_name.c_str(), 500);
    else
      Sleep(50);
  }
  ULONG server_pid = 0;
  // Connecting alone proves nothing, because any process can create a pipe with this name; the
  // server's owner is checked before any bytes are sent.
  if (!GetNamedPipeServerProcessId(pipe, &server_pid) || !same_user(server_pid)) {
    CloseHandle(pipe);
    error = "the instance pipe belongs to another user";
    return HandOffResult::failed;
  }
  // The running instance shows its window for this start; only a process the
  // user just started may pass it the right to come to the front.
  permit(server_pid);
  std::size_t size = message.size();
  // The length goes out low byte first: a 300-byte message (0x12C) is sent as 2C 01 00 00, then
  // its bytes.
  std::string framed = {static_cast<char>(size & 0xFF), static_cast<char>((size >> 8) & 0xFF),
                        static_cast<char>((size >> 16) & 0xFF), static_cast<char>((size >> 24) & 0xFF)};
  framed += message;
  DWORD written = 0;
  char ack = 0;
  DWORD read = 0;
  // The size check runs before anything is written. A short write, a missing reply, or any other
  // reply byte fails the hand-off.
  bool ok = size <= 0xFFFFFFFFu &&
            WriteFile(pipe, framed.data(), static_cast<DWORD>(framed.size()), &written, nullptr) &&
            written == framed.size() && ReadFile(pipe, &ack, 1, &read, nullptr) && read == 1 &&
            (ack == kAck || ack == kLeaving);
  if (!ok) error = "the running instance did not take the hand-off: " + system_error_text(GetLastError());
  CloseHandle(pipe);
  if (!ok) return HandOffResult::failed;
  return ack == kLeaving ? HandOffResult::leaving : HandOffResult::delivered;
}

// Reads exactly `size` bytes; a client that stalls gets five seconds a read.
bool read_exact(HANDLE pipe, OVERLAPPED& overlapped, void* into, std::size_t size) {
  auto* at = static_cast<char*>(into);
  while (size > 0) {
    // Each read asks for at most 64 KiB, so the count always fits a DWORD.
    DWORD chunk = size < 65536 ? static_cast<DWORD>(size) : 65536;
    DWORD read = 0;
    // The event is reset before each read so a signal left by an earlier operation is not taken as
    // completion.
    ResetEvent(overlapped.hEvent);
    if (!ReadFile(pipe, at, chunk, nullptr, &overlapped)) {
      if (GetLastError() != ERROR_IO_PENDING) return false;
      if (WaitForSingleObject(overlapped.hEvent, 5000) != WAIT_OBJECT_0) {
        CancelIo(pipe);
        return false;
      }
    }
    // A read that completes with zero bytes ends the message early and counts as failure.
    if (!GetOverlappedResult(pipe, &overlapped, &read, FALSE) || read == 0) return false;
    at += read;
    size -= read;
  }
  return true;
}

}  // namespace

namespace {

struct Names {
  std::wstring mutex;
  std::wstring pipe;
};

bool names_for(const std::string& name, Names& out, std::string& error) {
  std::wstring sid = process_user_sid(GetCurrentProcess());
  if (sid.empty()) {
    error = "the user's SID could not be read: " + system_error_text(GetLastError());
    return false;
  }
  // For name "app" the shared id is "app.<sid>", giving the mutex "Local\app.<sid>" and the pipe
  // "\\.\pipe\app.<sid>".
  std::wstring id = widen(name) + L"." + sid;
  out = {L"Local\\" + id, L"\\\\.\\pipe\\" + id};
  return true;
}

}  // namespace

// Only a process that may set the foreground window can pass that right on to the listener.
void permit_to_front(DWORD listener_pid) { AllowSetForegroundWindow(listener_pid); }

HandOffResult hand_off_to_instance(const std::string& name, const std::string& message, std::string& error,
                                   const std::function<void(DWORD)>& permit) {
  Names names;
  if (!names_for(name, names, error)) return HandOffResult::failed;
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, names.mutex.c_str());
  // No mutex with this name means no instance has started.
  if (!mutex) return HandOffResult::nobody_running;
  // Held: an instance runs (or is starting). Abandoned or free: nobody does.
  DWORD wait = WaitForSingleObject(mutex, 0);
  // Getting the mutex at once means nobody holds it; it is released straight away so a real
  // instance can take it.
  if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return HandOffResult::nobody_running;
  }
  CloseHandle(mutex);
  return send_message(names.pipe, message, error, permit);
}

std::unique_ptr<InstanceOwner> listen_as_instance(const std::string& name, std::function<void(std::string)> on_message,
                                                  bool& taken, std::string& error) {
  taken = false;
  Names names;
  if (!names_for(name, names, error)) return nullptr;
  // If the mutex exists already, this opens it rather than failing, so the wait below decides who
  // owns it.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, names.mutex.c_str());
  if (!mutex) {
    error = "the instance mutex could not be made: " + system_error_text(GetLastError());
    return nullptr;
  }
  DWORD wait = WaitForSingleObject(mutex, 0);
  if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
    // taken is true only when another process holds the mutex; any other failure leaves it false.
    taken = wait == WAIT_TIMEOUT;
    error = "another instance runs";
    CloseHandle(mutex);
    return nullptr;
  }
  std::unique_ptr<InstanceOwner> made(new InstanceOwner());
  made->mutex_ = mutex;
  made->pipe_name_ = names.pipe;
  made->on_message_ = std::move(on_message);
  // Manual-reset and unsignalled; the destructor signals it to wake the listener's wait.
  made->stop_event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!made->stop_event_) {
    error = "the instance listener could not start: " + system_error_text(GetLastError());
    // Returning drops made, and its destructor releases and closes the mutex taken above.
    return nullptr;
  }
  // The thread gets a raw pointer; the destructor joins the thread before any member goes, so the
  // pointer outlives serve.
  made->listener_ = std::thread([raw = made.get()] { raw->serve(); });
  return made;
}

// Serves one client at a time: it creates a pipe instance, waits for a connection or stop, checks
// the client's user, reads the framed message, replies, then disconnects and closes before
// creating the next instance.
void InstanceOwner::serve() {
  OVERLAPPED overlapped{};
  overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  bool first = true;
  while (!stopping_) {
    // Only this process may create the first instance of the pipe; clients
    // from other machines are refused.
    DWORD open_mode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    // At most one instance, with 4096-byte buffers each way; a second client waits
    // (ERROR_PIPE_BUSY) until this one is closed.
    HANDLE pipe = CreateNamedPipeW(pipe_name_.c_str(), open_mode,
                                   PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                   4096, 4096, 0, nullptr);
    // If creation fails, serving ends for good, and later clients time out.
    if (pipe == INVALID_HANDLE_VALUE) break;
    first = false;
    ResetEvent(overlapped.hEvent);
    bool connected = ConnectNamedPipe(pipe, &overlapped);
    if (!connected) {
      DWORD code = GetLastError();
      if (code == ERROR_IO_PENDING) {
        HANDLE waits[2] = {overlapped.hEvent, stop_event_};
        // Any result other than the connect event, such as a signalled stop or a failed wait,
        // cancels the connect and leaves the loop.
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
          CancelIo(pipe);
          CloseHandle(pipe);
          break;
        }
        DWORD ignored = 0;
        connected = GetOverlappedResult(pipe, &overlapped, &ignored, FALSE);
      } else {
        // A client that connected between creation and ConnectNamedPipe gives
        // ERROR_PIPE_CONNECTED, which counts as connected.
        connected = code == ERROR_PIPE_CONNECTED;
      }
    }
    ULONG client_pid = 0;
    if (connected && (!GetNamedPipeClientProcessId(pipe, &client_pid) || !same_user(client_pid))) {
      connected = false;
    }
    if (connected) {
      // A length in four bytes (little-endian), then the message.
      unsigned char header[4];
      std::string message;
      bool complete = read_exact(pipe, overlapped, header, 4);
      // The bytes 2C 01 00 00 rebuild to 300; header[3] is widened to size_t before the 24-bit
      // shift.
      std::size_t size = header[0] | (header[1] << 8) | (header[2] << 16) | (std::size_t{header[3]} << 24);
      // Lengths above local_socket_max_message are refused without reading the body.
      if (complete && size <= platform::local_socket_max_message) {
        message.resize(size);
        complete = size == 0 || read_exact(pipe, overlapped, message.data(), size);
      } else {
        complete = false;
      }
      if (complete) {
        // leaving_ is read once, so the reply sent and the choice to drop the message always
        // agree.
        const bool leaving = leaving_;
        DWORD written = 0;
        ResetEvent(overlapped.hEvent);
        if (!WriteFile(pipe, leaving ? &kLeaving : &kAck, 1, nullptr, &overlapped) &&
            GetLastError() == ERROR_IO_PENDING) {
          // Waits up to five seconds for the reply byte to go out.
          WaitForSingleObject(overlapped.hEvent, 5000);
        }
        GetOverlappedResult(pipe, &overlapped, &written, FALSE);
        // The flush waits until the client has read the reply; disconnecting first would discard
        // unread data.
        FlushFileBuffers(pipe);
        // on_message_ runs on this listener thread, and only after the reply has been sent.
        if (!leaving && on_message_) on_message_(std::move(message));
      }
      DisconnectNamedPipe(pipe);
    }
    CloseHandle(pipe);
  }
  CloseHandle(overlapped.hEvent);
}

InstanceOwner::~InstanceOwner() {
  // The flag and the event wake serve out of its wait; the event is closed only after the join, so
  // serve never waits on a closed handle.
  stopping_ = true;
  if (stop_event_) SetEvent(stop_event_);
  if (listener_.joinable()) listener_.join();
  if (stop_event_) CloseHandle(stop_event_);
  if (mutex_) {
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }
}

}  // namespace qb::win32
