#include "platform/module_loader.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <utility>

namespace zev {

Module::~Module() {
    unload();
}

Module::Module(Module&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_)) {}

Module& Module::operator=(Module&& other) noexcept {
    if (this != &other) {
        unload();
        handle_ = std::exchange(other.handle_, nullptr);
        error_ = std::move(other.error_);
    }
    return *this;
}

Module Module::load(const std::filesystem::path& path) {
    Module m;
    if (path.empty() || !path.is_absolute()) {
        // A bare name would let the system loader search LD_LIBRARY_PATH and other folders.
        m.error_ = "module path is not absolute: " + path.string();
        return m;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        m.error_ = "no such file: " + path.string();
        return m;
    }
    // Loading runs the module's code in this process: a file anybody may replace, or one in a
    // folder where anybody may put another in its place, is not taken.
    struct stat file {
    }, folder{};
    const std::filesystem::path dir = path.parent_path();
    if (::stat(path.c_str(), &file) != 0 || (file.st_mode & S_IWOTH)) {
        m.error_ = "others may write the module file: " + path.string();
        return m;
    }
    if (::stat(dir.c_str(), &folder) != 0 || (folder.st_mode & S_IWOTH)) {
        m.error_ = "others may write the module's folder: " + dir.string();
        return m;
    }
    dlerror();
    m.handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m.handle_) {
        const char* e = dlerror();
        m.error_ = e ? e : ("cannot load " + path.string());
    }
    return m;
}

void* Module::symbol(const char* name) const {
    if (!handle_) return nullptr;
    dlerror();
    return ::dlsym(handle_, name);
}

void Module::unload() {
    if (handle_) {
        ::dlclose(handle_);
        handle_ = nullptr;
    }
}

}  // namespace zev
