#include "support/nginx_server.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "support/scripted_server.h"

// The process environment, passed unchanged to nginx.
extern char** environ;

namespace lorevane::testing {
namespace {

// With daemon and master_process off, nginx stays in the foreground as a single process, so the
// spawned pid is the server itself and waitpid can reap it. Every path nginx writes (pid, logs,
// temporary bodies) lies under the work folder. The download.php location serves download.php.<id>
// when that file exists, else download.php, else 404.
std::string configuration(const std::string& root, const std::string& work, int port) {
    std::ostringstream out;
    out << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
        << "pid " << work << "/nginx.pid;\nerror_log " << work << "/error.log;\n"
        << "events { worker_connections 64; }\n"
        << "http {\n  access_log off;\n  sendfile on;\n"
        << "  client_body_temp_path " << work << "/client;\n"
        << "  proxy_temp_path " << work << "/proxy;\n"
        << "  fastcgi_temp_path " << work << "/fastcgi;\n"
        << "  uwsgi_temp_path " << work << "/uwsgi;\n"
        << "  scgi_temp_path " << work << "/scgi;\n"
        << "  types { application/zip zip; }\n  default_type application/octet-stream;\n"
        << "  server {\n    listen 127.0.0.1:" << port << ";\n    root " << root
        << ";\n    location / { }\n"
        << "    location = /download.php { try_files /download.php.$arg_id $uri =404; }\n"
        << "  }\n}\n";
    return out.str();
}

}  // namespace

std::string nginx_binary() {
    // The fixed path is tried first, then each PATH entry in order; empty entries are skipped.
    if (::access("/usr/sbin/nginx", X_OK) == 0) return "/usr/sbin/nginx";
    const char* path = std::getenv("PATH");
    std::istringstream folders(path == nullptr ? "" : path);
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = folder + "/nginx";
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// Stops at the first start that leaves the server running. After five failures, error() holds the
// last reason.
NginxServer::NginxServer(const std::string& root, const std::string& work_folder) {
    // Another process may take the probed port first; a few tries settle that.
    for (int attempt = 0; attempt < 5 && !running(); ++attempt) start(root, work_folder);
}

bool NginxServer::start(const std::string& root, const std::string& work_folder) {
    const std::string binary = nginx_binary();
    if (binary.empty()) {
        error_ = "nginx is not installed (scripts/install-deps.sh installs it)";
        return false;
    }
    // A probed port can be taken before nginx binds it; start then fails and the constructor tries
    // again.
    port_ = closed_port();
    const std::string config_path = work_folder + "/nginx.conf";
    // The temporary stream flushes and closes at the end of this statement, before nginx reads the
    // file.
    std::ofstream(config_path) << configuration(root, work_folder, port_);
    const std::string error_log = work_folder + "/error.log";
    std::vector<std::string> arguments = {binary,      "-p", work_folder, "-c",
                                          config_path, "-e", error_log};
    std::vector<char*> argv;
    // argv points into `arguments`, which must outlive the spawn. posix_spawn takes non-const
    // char*, hence data().
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, binary.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        error_ = "cannot start " + binary;
        return false;
    }
    // Polls every 20 ms for up to 10 seconds. It leaves early when waitpid shows nginx has already
    // exited, as with a bad configuration or a port in use.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < give_up) {
        if (accepts_connections(port_)) {
            pid_ = pid;
            error_.clear();
            return true;
        }
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    std::ifstream log(error_log);
    error_ = "nginx did not start: " + std::string(std::istreambuf_iterator<char>(log), {});
    return false;
}

NginxServer::~NginxServer() {
    // Only a started server has a pid. SIGQUIT asks nginx to shut down gracefully, and waitpid
    // waits until it has ended.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGQUIT);
    ::waitpid(pid_, nullptr, 0);
}

std::string NginxServer::url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + target;
}

}  // namespace lorevane::testing
