/*
 * Runs an httplib server on a background thread, over TLS when asked. The constructor prepares the
 * server, start() binds it and launches the thread, and stop() or the destructor ends the loop and
 * joins. Handlers go in between construction and start().
 */
#include "support/test_server.h"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <stdexcept>

#include "support/test_certificate.h"

namespace skorvane::testing {

TestServer::TestServer(const std::string& name, bool tls) : name_(name) {
    // The certificate files must exist before SSLServer is constructed from their paths.
    if (tls) {
        certificate_ = std::make_unique<TestCertificate>();
        server_ = std::make_unique<httplib::SSLServer>(certificate_->cert_path().c_str(),
                                                       certificate_->key_path().c_str());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    if (!server_->is_valid()) throw std::runtime_error(name_ + ": server not valid");
    server_->set_socket_options([](socket_t sock) {
        int on = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    });
}

TestServer::~TestServer() {
    stop();
}

void TestServer::start() {
    // Binding happens on the caller's thread, so the port is known and a failure throws here.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error(name_ + ": cannot bind");
    base_ = std::string(certificate_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() is ignored until the accept loop runs, so wait for it.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void TestServer::stop() {
    // Makes a second stop(), or one without a start(), do nothing.
    if (!thread_.joinable()) return;
    server_->stop();
    thread_.join();
}

std::string TestServer::ca_file() const {
    return certificate_ ? certificate_->cert_path() : std::string();
}

}  // namespace skorvane::testing
