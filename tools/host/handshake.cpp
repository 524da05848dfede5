// The hand-shake of a plug-in executable (`PATH SendMetadata`) and the check
// of the metadata it answers.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

#include <re2/re2.h>

#include "tools/host/host.h"
#include "tools/host/plugins.h"

namespace host {

namespace {

// The largest hand-shake answer taken (the catalog plug-in's is about 25 KB).
constexpr std::size_t kMaxHandShakeBytes = std::size_t{16} << 20;

using Clock = std::chrono::steady_clock;

// Gives poll its timeout from one fixed deadline. The result is never negative, because poll would
// take a negative timeout as "wait without end", and it is capped at the int maximum. A part of a
// millisecond is cut off, so 0.4 ms left counts as 0.
int MillisLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, std::numeric_limits<int>::max()));
}

// Kills without reaping: the caller must still call waitpid, or the child stays a zombie. The
// second kill reaches the child even when its process group does not exist yet.
void Stop(pid_t pid, bool group) {
  if (group) kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
}

// Waits for the child until the deadline; false when it is still running.
bool WaitUntil(pid_t pid, Clock::time_point deadline, int& status) {
  for (;;) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return true;
    if (r < 0 && errno != EINTR) return true;  // not our child any more
    // Tested after waitpid, so a child that has already ended is noticed even when no time is
    // left.
    if (MillisLeft(deadline) == 0) return false;
    // A poll on no descriptors is a 10 ms sleep, which keeps this loop from spinning.
    poll(nullptr, 0, 10);
  }
}

// Takes whole numbers from 0 to 2147483647 and leaves `out` untouched otherwise: 7 passes, while
// -1, 1.5, "7" and a missing key give false.
bool ReadNumber(const nlohmann::json& record, const char* key, int64_t& out) {
  auto it = record.find(key);
  if (it == record.end()) return false;
  // The parser stores a number without a minus sign as unsigned. It is compared before the cast,
  // since a value above the int64_t maximum would turn negative.
  if (it->is_number_unsigned()) {
    auto v = it->get<uint64_t>();
    if (v > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
    out = static_cast<int64_t>(v);
    return true;
  }
  if (!it->is_number_integer()) return false;
  auto v = it->get<int64_t>();
  if (v < 0 || v > std::numeric_limits<int32_t>::max()) return false;
  out = v;
  return true;
}

}  // namespace

std::string ReleaseText(const Release& r) {
  return std::to_string(r[0]) + "." + std::to_string(r[1]) + "." + std::to_string(r[2]);
}

// The name becomes a folder and a file name under the plug-in folder, so it holds no slash and
// does not start with a dot: "orbisel" passes, "../x" and ".install-ab12cd" do not. At most 64
// characters are taken.
bool ValidPluginName(const std::string& name) {
  static const RE2 kName(R"([A-Za-z0-9][A-Za-z0-9._\-]{0,63})");
  return RE2::FullMatch(name, kName);
}

// Stops at the first thing that is wrong. The error texts start with "its" because AskPlugin puts
// the subject of the sentence in front of them.
std::expected<PluginInfo, std::string> CheckMetadata(const nlohmann::json& metadata) {
  if (!metadata.is_object()) return std::unexpected("its metadata is not a JSON object");
  auto name = metadata.find("Name");
  if (name == metadata.end() || !name->is_string() || !ValidPluginName(name->get<std::string>())) {
    return std::unexpected("its metadata names no valid plug-in name");
  }
  PluginInfo info;
  info.name = name->get<std::string>();
  auto version = metadata.find("Version");
  if (version == metadata.end() || !version->is_object() || !ReadNumber(*version, "Major", info.version[0]) ||
      !ReadNumber(*version, "Minor", info.version[1]) || !ReadNumber(*version, "Build", info.version[2])) {
    return std::unexpected("its metadata holds no valid version");
  }
  auto commands = metadata.find("Commands");
  if (commands == metadata.end() || !commands->is_array()) return std::unexpected("its metadata lists no commands");
  auto namespaces = metadata.find("Namespaces");
  // Namespaces may be missing or null, unlike Commands, which must be an array, though an empty
  // one passes.
  if (namespaces != metadata.end() && !namespaces->is_null() && !namespaces->is_array()) {
    return std::unexpected("its metadata holds namespaces that are not a list");
  }
  info.metadata = metadata;
  return info;
}

// Starts `path` with its standard output on a pipe, reads to the end of that pipe and then waits
// for the exit, all under one deadline. In the result, `text` is the answer for kAnswered, the
// reason for kNoStart and kFailed, and empty for kTimeout and kTooLarge. With `untrusted` the
// child gets its own process group and its standard error is dropped.
HandShake RunHandShake(const std::string& path, std::chrono::milliseconds timeout, bool untrusted) {
  // `failed` carries the errno of a failed exec back; it closes by itself
  // when the exec succeeds.
  int out[2], failed[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {HandShakeOutcome::kNoStart, std::strerror(errno)};
  if (pipe2(failed, O_CLOEXEC) != 0) {
    const int e = errno;
    close(out[0]);
    close(out[1]);
    return {HandShakeOutcome::kNoStart, std::strerror(e)};
  }
  int nullIn = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int nullErr = untrusted ? open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
  pid_t pid = fork();
  if (pid == 0) {
    if (untrusted) setpgid(0, 0);
    // The copies made by dup2 do not carry close-on-exec, so descriptors 0 to 2 outlive the exec
    // while the pipe ends they came from close.
    dup2(out[1], 1);
    if (nullIn >= 0) dup2(nullIn, 0);
    if (nullErr >= 0) dup2(nullErr, 2);
    execl(path.c_str(), path.c_str(), "SendMetadata", static_cast<char*>(nullptr));
    int e = errno;
    (void)!write(failed[1], &e, sizeof e);
    // _exit skips the exit handlers and stream buffers copied by fork; a plain exit could print
    // the host's pending output a second time.
    _exit(127);
  }
  // Saved at once, since the close calls below may change errno.
  const int forkErrno = errno;
  // The parent must give up its write ends. Otherwise the read of `failed` would block after a
  // successful exec, and the read loop would not see the end of `out`.
  close(out[1]);
  close(failed[1]);
  if (nullIn >= 0) close(nullIn);
  if (nullErr >= 0) close(nullErr);
  if (pid < 0) {
    close(out[0]);
    close(failed[0]);
    return {HandShakeOutcome::kNoStart, std::strerror(forkErrno)};
  }
  if (untrusted) setpgid(pid, pid);  // also from this side, so that Stop reaches it at once
  int execErrno = 0;
  ssize_t got;
  while ((got = read(failed[0], &execErrno, sizeof execErrno)) < 0 && errno == EINTR) {
  }
  close(failed[0]);
  // A whole int means that the exec failed, for example with ENOENT for a missing file. After a
  // successful exec the pipe closes empty and `got` is 0.
  if (got == static_cast<ssize_t>(sizeof execErrno)) {
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return {HandShakeOutcome::kNoStart, std::strerror(execErrno)};
  }

  const auto deadline = Clock::now() + timeout;
  std::string text;
  HandShakeOutcome outcome = HandShakeOutcome::kAnswered;
  char buf[8192];
  for (;;) {
    pollfd fd{out[0], POLLIN, 0};
    // The time left is worked out anew on each round, so output in small pieces does not extend
    // it: with 5 seconds allowed and 3 used, this waits at most 2.
    int r = poll(&fd, 1, MillisLeft(deadline));
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) {
      outcome = HandShakeOutcome::kTimeout;
      break;
    }
    ssize_t n = r < 0 ? 0 : read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    // Checked after the append, so the text can pass the limit by at most one buffer of 8192 bytes
    // before reading stops.
    if (text.size() > kMaxHandShakeBytes) {
      outcome = HandShakeOutcome::kTooLarge;
      break;
    }
  }
  close(out[0]);
  int status = 0;
  // The answer may be complete while the process goes on: it gets the rest
  // of the time to end.
  if (outcome != HandShakeOutcome::kAnswered || !WaitUntil(pid, deadline, status)) {
    Stop(pid, untrusted);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Here the output had ended but the process had not, which counts as a timeout; the text read
    // so far is dropped.
    if (outcome == HandShakeOutcome::kAnswered) outcome = HandShakeOutcome::kTimeout;
    return {outcome, {}};
  }
  // Whatever it left running in its group goes too.
  if (untrusted) kill(-pid, SIGKILL);
  if (WIFSIGNALED(status))
    return {HandShakeOutcome::kFailed, "it was ended by signal " + std::to_string(WTERMSIG(status))};
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return {HandShakeOutcome::kFailed, "it ended with status " + std::to_string(WEXITSTATUS(status))};
  }
  return {HandShakeOutcome::kAnswered, std::move(text)};
}

// `path` is what runs and `shownPath` is what the messages name. They differ when a temporary copy
// is checked on behalf of a source file or a download address.
std::expected<PluginInfo, std::string> AskPlugin(const std::string& path, const std::string& shownPath) {
  const std::string subject = Printable(shownPath) + " is not a plug-in: ";
  HandShake answer = RunHandShake(path, kCandidateHandShakeTimeout, true);
  switch (answer.outcome) {
    case HandShakeOutcome::kAnswered:
      break;
    case HandShakeOutcome::kNoStart:
      return std::unexpected(subject + "it could not be started (" + answer.text + ")");
    case HandShakeOutcome::kTimeout:
      return std::unexpected(subject + "it did not answer the hand-shake (SendMetadata) within " +
                             std::to_string(kCandidateHandShakeTimeout.count() / 1000) + " seconds");
    case HandShakeOutcome::kFailed:
      return std::unexpected(subject + "asked for its hand-shake (SendMetadata), " + answer.text);
    case HandShakeOutcome::kTooLarge:
      return std::unexpected(subject + "its hand-shake (SendMetadata) is larger than any metadata");
  }
  // With exceptions turned off, bad input gives a discarded value instead of a throw. Extra text
  // after the JSON value counts as bad input too.
  auto json = nlohmann::json::parse(answer.text, nullptr, false);
  if (json.is_discarded()) return std::unexpected(subject + "its hand-shake (SendMetadata) is not valid JSON");
  auto info = CheckMetadata(json);
  if (!info) return std::unexpected(subject + info.error());
  return info;
}

}  // namespace host
