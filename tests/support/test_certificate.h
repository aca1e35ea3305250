// A throwaway self-signed certificate for a TLS test server on 127.0.0.1.
#pragma once

#include <string>

namespace skorvane::testing {

class TestCertificate {
public:
    // Generates a fresh P-256 key and a certificate for IP 127.0.0.1 and
    // "localhost", both written as PEM into a new temporary directory.
    TestCertificate();
    // Removes the files and the directory.
    ~TestCertificate();
    TestCertificate(const TestCertificate&) = delete;
    TestCertificate& operator=(const TestCertificate&) = delete;

    const std::string& cert_path() const { return cert_path_; }
    const std::string& key_path() const { return key_path_; }

private:
    std::string dir_;
    std::string cert_path_;
    std::string key_path_;
};

}  // namespace skorvane::testing
