// Opening a session: the network module is loaded on the first call and kept
// for the rest of the run.
#include <dlfcn.h>
#include <link.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "mailbox/http_session.h"

namespace skorvane {

namespace {

// Stands in for the session when the module is missing or broken: every
// request fails at once, saying why.
class RefusingSession final : public HttpSession {
public:
    explicit RefusingSession(std::string why) : why_(std::move(why)) {}

    Id start(HttpRequest, Completion done) override {
        HttpOutcome outcome;
        outcome.error = TransportError::no_connection;
        outcome.detail = why_;
        done(std::move(outcome));
        return 0;
    }
    void cancel(Id) override {}
    void shutdown() override {}
    // Nothing is ever sent: any text does.
    std::string escape(std::string_view text) const override { return std::string(text); }

private:
    const std::string why_;
};

// The directories the dynamic linker would search for a library of the
// program itself: LD_LIBRARY_PATH, the program's run path, the system's. Read
// from the linker rather than left to dlopen, which searches for its caller's
// sake, and the caller need not be the program (a sanitizer's dlopen is not).
std::vector<std::string> program_search_path() {
    std::vector<std::string> dirs;
    void* program = dlopen(nullptr, RTLD_LAZY);
    Dl_serinfo size;
    if (program == nullptr || dlinfo(program, RTLD_DI_SERINFOSIZE, &size) != 0) return dirs;
    std::vector<char> buffer(size.dls_size);
    auto* info = reinterpret_cast<Dl_serinfo*>(buffer.data());
    if (dlinfo(program, RTLD_DI_SERINFOSIZE, info) != 0 || dlinfo(program, RTLD_DI_SERINFO, info) != 0)
        return dirs;
    for (unsigned i = 0; i < info->dls_cnt; ++i) dirs.emplace_back(info->dls_serpath[i].dls_name);
    return dirs;
}

// Where `module` is: at a fixed place seen from the program (installed, and in
// the build tree too), else in the program's library search path (tests and
// benchmarks have the module's build directory in their run path).
std::string module_path(const char* module) {
    if (std::string(module).find('/') != std::string::npos) return module;
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const auto beside = program.parent_path() / SKORVANE_MODULE_DIR_FROM_BIN / module;
        if (std::filesystem::is_regular_file(beside, error)) return beside.string();
    }
    for (const std::string& dir : program_search_path()) {
        const auto candidate = std::filesystem::path(dir) / module;
        if (std::filesystem::is_regular_file(candidate, error)) return candidate.string();
    }
    return module;
}

// Loaded once: a later dlopen of the same module hands back the same handle.
// It is never closed, since sessions, their threads and their completions
// live in it.
void* load(const char* module) {
    return dlopen(module_path(module).c_str(), RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

bool HttpSession::load_module(const char* module) {
    return load(module) != nullptr;
}

std::unique_ptr<HttpSession> HttpSession::open(const Options& options, const char* module) {
    void* handle = load(module);
    if (handle == nullptr) {
        const char* error = dlerror();
        return std::make_unique<RefusingSession>(std::string("network module not loaded: ") +
                                                 (error != nullptr ? error : module));
    }
    auto open_session = reinterpret_cast<OpenHttpSession>(dlsym(handle, open_http_session_symbol));
    if (open_session == nullptr)
        return std::make_unique<RefusingSession>(std::string("network module without ") +
                                                 open_http_session_symbol);
    if (HttpSession* session = open_session(options)) return std::unique_ptr<HttpSession>(session);
    return std::make_unique<RefusingSession>("network session could not start");
}

}  // namespace skorvane
