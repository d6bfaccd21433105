// A real SMTP server on 127.0.0.1 for the mail tests: the Python script beside this header
// (aiosmtpd), with a CA and server certificates that openssl makes for the run. The server
// process is started on a free port and stopped when the object goes; it also ends by itself
// when the test process dies (its standard input closes) or after two minutes.
//
//   mailtest::Certificates certs;                         // once per suite
//   mailtest::SmtpServer server({.cert = certs.server(), .key = certs.serverKey()});
//   ... send to 127.0.0.1:server.port() with certs.ca() as CA file ...
//   auto mails = server.mails();
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../sys/scoped_env.h"

extern char** environ;

namespace mailtest {

inline const char* kPython = "/usr/bin/python3";

inline std::filesystem::path script() {
  return std::filesystem::path(REESTR_TEST_DATA_DIR) / "platform" / "mail" / "smtp_server.py";
}

// A fresh folder under the system's temp folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::random_device random;
    for (int i = 0; i < 100; ++i) {
      auto candidate =
          std::filesystem::temp_directory_path() /
          ("reestr-test-" + std::to_string(::getpid()) + "-" + std::to_string(random() % 1000000));
      if (std::filesystem::create_directory(candidate)) {
        path_ = candidate;
        return;
      }
    }
    throw std::runtime_error("no temporary folder could be made");
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void writeFile(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// A child process with its standard input and output on pipes.
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::filesystem::path& errorFile) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    if (rc != 0) {
      pid_ = -1;
      throw std::runtime_error("cannot start " + args[0]);
    }
  }
  ~Child() { stop(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // One line of the child's output, waiting at most `timeout`; empty when none came.
  std::string readLine(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{stdout_, POLLIN, 0};
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (::poll(&p, 1, static_cast<int>(std::max<long>(left.count(), 1))) <= 0) continue;
      char c;
      if (::read(stdout_, &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    return {};
  }

  // Closes the child's input (it ends by itself), waits up to five seconds, then kills it.
  void stop() {
    if (stdin_ >= 0) ::close(stdin_), stdin_ = -1;
    if (stdout_ >= 0) ::close(stdout_), stdout_ = -1;
    if (pid_ <= 0) return;
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return void(pid_ = -1);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  // Waits for the child to end by itself, at most `timeout`; its exit status, or -1.
  int wait(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
};

// The certificates of one run: a CA, a server certificate for 127.0.0.1 and one for the host
// name "mail.invalid" (both signed by the CA), and an unrelated CA.
class Certificates {
 public:
  Certificates() {
    Child child({kPython, script().string(), "certs", dir_.path().string()},
                dir_.path() / "certs.err");
    if (child.wait(std::chrono::seconds(60)) != 0) {
      throw std::runtime_error("the test certificates were not made: " +
                               readFile(dir_.path() / "certs.err"));
    }
  }
  std::filesystem::path ca() const { return dir_.path() / "ca.crt"; }
  std::filesystem::path otherCa() const { return dir_.path() / "other-ca.crt"; }
  std::filesystem::path server() const { return dir_.path() / "server.crt"; }
  std::filesystem::path serverKey() const { return dir_.path() / "server.key"; }
  std::filesystem::path wrongHost() const { return dir_.path() / "wronghost.crt"; }
  std::filesystem::path wrongHostKey() const { return dir_.path() / "wronghost.key"; }

 private:
  TempDir dir_;
};

struct ReceivedMail {
  std::string data;         // the message as the server received it
  nlohmann::json envelope;  // mail_from, rcpt_tos, login, tls (protocol version or null)
};

class SmtpServer {
 public:
  struct Options {
    std::filesystem::path cert;  // empty: no STARTTLS offered
    std::filesystem::path key;
    std::string user;  // empty: no authentication asked
    std::string password;
  };

  explicit SmtpServer(const Options& options) {
    std::vector<std::string> args = {kPython, script().string(), "serve", "--out",
                                     out_.path().string()};
    if (options.cert.empty()) {
      args.push_back("--no-starttls");
    } else {
      args.insert(args.end(), {"--cert", options.cert.string(), "--key", options.key.string()});
    }
    if (!options.user.empty()) {
      args.insert(args.end(), {"--user", options.user, "--password", options.password});
    }
    child_ = std::make_unique<Child>(args, out_.path() / "server.err");
    std::string ready = child_->readLine(std::chrono::seconds(20));
    if (ready.rfind("READY ", 0) != 0) {
      child_->stop();
      throw std::runtime_error("the test SMTP server did not start: " +
                               readFile(out_.path() / "server.err"));
    }
    port_ = std::stoi(ready.substr(6));
  }

  int port() const { return port_; }

  // The mails received so far, in order.
  std::vector<ReceivedMail> mails() const {
    std::vector<ReceivedMail> result;
    for (int n = 1;; ++n) {
      auto base = out_.path() / std::to_string(n);
      if (!std::filesystem::exists(base.string() + ".json")) break;
      result.push_back({readFile(base.string() + ".eml"),
                        nlohmann::json::parse(readFile(base.string() + ".json"))});
    }
    return result;
  }

 private:
  TempDir out_;
  std::unique_ptr<Child> child_;
  int port_ = 0;
};

// A server that takes connections and never says a word: the kernel completes every handshake
// into the listening queue, nobody answers. Mail to it can only end by its time limit.
class SilentServer {
 public:
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      throw std::runtime_error("the silent test server did not start");
    }
    port_ = ntohs(address.sin_port);
  }
  ~SilentServer() {
    if (fd_ >= 0) ::close(fd_);
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  int port() const { return port_; }
  // The listening socket, for a test that answers a connection itself.
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

using testenv::ScopedEnv;

}  // namespace mailtest
