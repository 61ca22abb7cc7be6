#ifndef KELVARA_EXAMPLES_KELVARA_LOADER_H
#define KELVARA_EXAMPLES_KELVARA_LOADER_H

// Loads the Kelvara module at run time, as a host does: LoadLibrary and
// GetProcAddress on Windows, dlopen and dlsym elsewhere. Header-only; copy
// it into a host project as it is.

#include <string>

#include "kelvara.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace kelvara_host {

class LoadedModule {
public:
    explicit LoadedModule(const std::string& path) {
#if defined(_WIN32)
        handle_ = LoadLibraryA(path.c_str());
#else
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
    }
    ~LoadedModule() {
        if (handle_ == nullptr) return;
#if defined(_WIN32)
        FreeLibrary(handle_);
#else
        dlclose(handle_);
#endif
    }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    bool loaded() const { return handle_ != nullptr; }

    // The library's export, or null when the module did not load or lacks it.
    KelvaraRepeatedMedianFn repeatedMedian() const {
        return loaded() ? resolve("repeatedMedian") : nullptr;
    }

    KelvaraRepeatedMedianFn resolve(const char* name) const {
#if defined(_WIN32)
        return reinterpret_cast<KelvaraRepeatedMedianFn>(
            reinterpret_cast<void*>(GetProcAddress(handle_, name)));
#else
        return reinterpret_cast<KelvaraRepeatedMedianFn>(dlsym(handle_, name));
#endif
    }

#if defined(_WIN32)
    KelvaraRepeatedMedianFn resolveOrdinal(unsigned short ordinal) const {
        return reinterpret_cast<KelvaraRepeatedMedianFn>(
            reinterpret_cast<void*>(GetProcAddress(
                handle_, reinterpret_cast<LPCSTR>(
                             static_cast<ULONG_PTR>(ordinal)))));
    }
#endif

private:
#if defined(_WIN32)
    HMODULE handle_ = nullptr;
#else
    void* handle_ = nullptr;
#endif
};

}  // namespace kelvara_host

#endif
