// The httplib server under a fake, on a free port of 127.0.0.1, plain or over
// TLS with a throwaway certificate.
#pragma once

#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace skorvane::testing {

class TestCertificate;

class TestServer {
public:
    // `name` ("fake hub") begins the message of what it throws. Every socket
    // has SO_REUSEADDR and TCP_NODELAY: a reply or event goes out as it is
    // written, not held back by Nagle's algorithm and the client's delayed
    // acknowledgements.
    TestServer(const std::string& name, bool tls);
    // Stops, if it still serves.
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // For the fake's own options and handlers, before start().
    httplib::Server& http() { return *server_; }
    // Binds and serves on a thread of its own; returns once it accepts.
    void start();
    // Stops serving and waits for its thread.
    void stop();

    // "http://127.0.0.1:PORT" or "https://…", after start().
    const std::string& base() const { return base_; }
    int port() const { return port_; }
    // With TLS: the PEM file of the certificate it presents; otherwise empty.
    std::string ca_file() const;

private:
    std::string name_;
    std::unique_ptr<TestCertificate> certificate_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::string base_;
    int port_ = 0;
};

}  // namespace skorvane::testing
