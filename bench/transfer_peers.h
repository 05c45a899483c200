#pragma once
// The peers that file transfers are measured against, run on 127.0.0.1 in
// the same benchmark run:
//  - a plain TCP file copy: one side reads the file in large blocks and
//    writes them to the socket, the other writes what arrives to a file and
//    syncs it before acknowledging, which is the least any transfer that
//    stores a file durably must do;
//  - sftp through an sshd started here with its own host key and a client
//    key made for the run (key authentication only, loopback only).

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace velmar::bench {

inline double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs a program with an argument vector and waits for it; its output goes
// to `logFile`. Returns the exit status (-1 when it could not start).
inline int runProgram(const std::vector<std::string>& args, const std::string& logFile) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace detail {

inline constexpr std::size_t kCopyBlock = 1 << 20;

inline void sendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("tcp copy: send failed");
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Reads `from` to its end and writes it to `fd`.
inline void sendFile(const std::string& from, int fd) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) throw std::runtime_error("tcp copy: cannot open " + from);
  std::vector<char> buffer(kCopyBlock);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sendAll(fd, buffer.data(), static_cast<std::size_t>(n));
  }
  ::close(in);
}

// Writes `size` bytes from `fd` to `to`, then syncs the file.
inline void receiveFile(int fd, const std::string& to, std::uint64_t size) {
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) throw std::runtime_error("tcp copy: cannot create " + to);
  std::vector<char> buffer(kCopyBlock);
  while (size > 0) {
    const ssize_t n = ::recv(fd, buffer.data(), std::min<std::uint64_t>(buffer.size(), size), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("tcp copy: connection ended early");
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0) throw std::runtime_error("tcp copy: write failed");
      done += w;
    }
    size -= static_cast<std::uint64_t>(n);
  }
  ::fsync(out);
  ::close(out);
}

inline int listenLoopback(std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 1) != 0)
    throw std::runtime_error("tcp copy: cannot listen");
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

inline int connectLoopback(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    throw std::runtime_error("tcp copy: cannot connect");
  return fd;
}

}  // namespace detail

// Seconds to copy `from` (of `size` bytes) to `to` over one loopback TCP
// connection, the receiver syncing the file before it answers with one
// byte. `upload` only names the direction: the sending side is this thread
// for an upload and the listening thread for a download, as it would be
// between a client and its server.
inline double tcpCopySeconds(const std::string& from, const std::string& to, std::uint64_t size, bool upload) {
  std::uint16_t port = 0;
  const int listener = detail::listenLoopback(port);
  const auto start = std::chrono::steady_clock::now();
  std::exception_ptr failure;
  std::thread server([&] {
    try {
      const int peer = ::accept(listener, nullptr, nullptr);
      if (upload) {
        detail::receiveFile(peer, to, size);
        detail::sendAll(peer, "k", 1);
      } else {
        detail::sendFile(from, peer);
        char ack = 0;
        ::recv(peer, &ack, 1, 0);
      }
      ::close(peer);
    } catch (...) {
      failure = std::current_exception();
    }
  });
  const int fd = detail::connectLoopback(port);
  if (upload) {
    detail::sendFile(from, fd);
    char ack = 0;
    ::recv(fd, &ack, 1, 0);
  } else {
    detail::receiveFile(fd, to, size);
    detail::sendAll(fd, "k", 1);
  }
  const double seconds = secondsSince(start);
  ::close(fd);
  server.join();
  ::close(listener);
  if (failure) std::rethrow_exception(failure);
  return seconds;
}

// An sshd on 127.0.0.1 for the run, with sftp as its file subsystem.
class SftpPeer {
 public:
  explicit SftpPeer(const std::filesystem::path& folder) : v_Dir(folder) {
    std::filesystem::create_directories(v_Dir);
    const std::string log = (v_Dir / "ssh.log").string();
    for (const char* key : {"host_key", "client_key"}) {
      std::filesystem::remove(v_Dir / key);
      std::filesystem::remove(v_Dir / (std::string(key) + ".pub"));
      if (runProgram({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (v_Dir / key).string()}, log) != 0)
        throw std::runtime_error("ssh-keygen failed");
    }
    std::filesystem::copy_file(v_Dir / "client_key.pub", v_Dir / "authorized_keys",
                               std::filesystem::copy_options::overwrite_existing);
    // sshd needs its privilege-separation folder when it runs as root.
    if (::geteuid() == 0) std::filesystem::create_directories("/run/sshd");
    std::uint16_t port = 0;
    ::close(detail::listenLoopback(port));  // a port that was free a moment ago
    v_Port = port;
    std::ofstream config(v_Dir / "sshd_config");
    config << "ListenAddress 127.0.0.1\nPort " << v_Port << "\nHostKey " << (v_Dir / "host_key").string()
           << "\nAuthorizedKeysFile " << (v_Dir / "authorized_keys").string()
           << "\nPasswordAuthentication no\nKbdInteractiveAuthentication no\nPubkeyAuthentication yes\n"
              "PermitRootLogin prohibit-password\nUsePAM no\nStrictModes no\nMaxStartups 1000\nPidFile "
           << (v_Dir / "sshd.pid").string() << "\nSubsystem sftp internal-sftp\n";
    config.close();
    if (runProgram({"/usr/sbin/sshd", "-f", (v_Dir / "sshd_config").string(), "-E", log}, log) != 0)
      throw std::runtime_error("sshd did not start; see " + log);
    for (int i = 0; i < 100 && !std::filesystem::exists(v_Dir / "sshd.pid"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ~SftpPeer() {
    std::ifstream pidFile(v_Dir / "sshd.pid");
    pid_t pid = 0;
    if (pidFile >> pid && pid > 0) ::kill(pid, SIGTERM);
  }
  SftpPeer(const SftpPeer&) = delete;
  SftpPeer& operator=(const SftpPeer&) = delete;

  // Seconds for one sftp session running the commands (absolute paths);
  // sessions run at once give each a `tag` of its own.
  double runBatch(const std::vector<std::string>& commands, const std::string& tag = {}) const {
    const std::filesystem::path batch = v_Dir / ("batch" + tag);
    {
      std::ofstream out(batch);
      for (const std::string& c : commands) out << c << "\n";
    }
    const auto start = std::chrono::steady_clock::now();
    const int rc = runProgram({"sftp", "-q", "-b", batch.string(), "-i", (v_Dir / "client_key").string(), "-P",
                               std::to_string(v_Port), "-o", "StrictHostKeyChecking=no", "-o",
                               "UserKnownHostsFile=/dev/null", "-o", "BatchMode=yes",
                               userName() + "@127.0.0.1"},
                              (v_Dir / ("sftp" + tag + ".log")).string());
    const double seconds = secondsSince(start);
    if (rc != 0) throw std::runtime_error("sftp failed; see " + (v_Dir / ("sftp" + tag + ".log")).string());
    return seconds;
  }

 private:
  static std::string userName() {
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? entry->pw_name : "root";
  }

  std::filesystem::path v_Dir;
  std::uint16_t v_Port = 0;
};

}  // namespace velmar::bench
