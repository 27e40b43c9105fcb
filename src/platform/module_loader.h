#pragma once
// A shared library loaded by absolute path (dlopen), its symbols looked up by name (dlsym), and
// released with the object (dlclose).
#include <filesystem>
#include <memory>
#include <string>

namespace zev {

class Module {
  public:
    Module() = default;
    ~Module();
    Module(Module&& other) noexcept;
    Module& operator=(Module&& other) noexcept;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Loads exactly this file; never searches LD_LIBRARY_PATH or the working directory. A file
    // or folder that others (not the owner or the group) may write is refused.
    // On failure the module is not loaded and error() says why.
    static Module load(const std::filesystem::path& path);

    bool loaded() const { return handle_ != nullptr; }
    void* symbol(const char* name) const;  // nullptr when absent
    const std::string& error() const { return error_; }
    void unload();

  private:
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace zev
