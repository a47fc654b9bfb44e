#pragma once

#include <sys/types.h>

#include <string>

// A real nginx (the distribution's binary, installed by the project's install script) serving
// one folder on 127.0.0.1, with its own small configuration and logs in a folder of its own.
// It has nothing to do with the test framework, so benchmarks use it too. A site's download page
// asked for as /download.php?id=<id> is the file download.php.<id> when the folder holds one,
// else download.php.
namespace lorevane::testing {

class NginxServer {
  public:
    // Serves `root` from `work_folder` (configuration, logs, temporary files). Check
    // running() afterwards; error() tells why it is not.
    NginxServer(const std::string& root, const std::string& work_folder);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    bool running() const { return pid_ > 0; }
    const std::string& error() const { return error_; }
    int port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by `target`.
    std::string url(const std::string& target) const;

  private:
    bool start(const std::string& root, const std::string& work_folder);

    pid_t pid_ = -1;
    int port_ = 0;
    std::string error_;
};

// The nginx binary: /usr/sbin/nginx or the first one on PATH; empty when there is none.
std::string nginx_binary();

}  // namespace lorevane::testing
