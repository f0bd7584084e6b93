/*
 * Builds entries for two logs and appends them through plat::appendToLog, holding one mutex so
 * that entries from different threads never interleave. LogException checks the SYSTEM "expt"
 * switch and then takes the caller's return address. It writes a header with the place, that
 * address and the local time, then describes the exception being handled: its demangled type, the
 * module that holds the address, and its what() text, split into lines. LogTrace checks the SYSTEM
 * "log" switch and appends the text with a time stamp. Both swallow every exception, so logging
 * never escapes into a caller's catch block.
 */
#include "platform/exceptioninfo.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>
#include <typeinfo>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace exinfo {

namespace {

constexpr size_t kMaxMessage = 500;  // the description is cut here, as the log always did

// Entries from the host's thread and the live thread never interleave.
std::mutex g_logMutex;

std::string demangle(const char* name) {
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer or null; on any failure the raw mangled name is
    // kept, and free of null does nothing.
    char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = (status == 0 && d) ? d : name;
    std::free(d);
    return out;
}

// The file name of the library or program that holds an address: the
// module whose export caught the exception.
std::string moduleName(const void* address) {
    Dl_info info{};
    if (::dladdr(address, &info) && info.dli_fname) {
        const char* slash = std::strrchr(info.dli_fname, '/');
        return slash ? slash + 1 : info.dli_fname;
    }
    return "?";
}

// "Exception <type> in Modul <module> bei <address>.\r\n<message>.\r\n"
std::string describeCurrent(const void* address) {
    std::string type = "unknown", message;
    if (std::type_info* ti = abi::__cxa_current_exception_type()) type = demangle(ti->name());
    try {
        // The exception is rethrown only to read what(); an exception not derived from
        // std::exception leaves the message empty, and outside a handler nothing is rethrown.
        if (auto e = std::current_exception()) std::rethrow_exception(e);
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
    }
    char addr[32];
    std::snprintf(addr, sizeof addr, "%p", address);
    std::string d = "Exception " + type + " in Modul " + moduleName(address) + " bei " + addr + ".\r\n" + message +
                    ".\r\n";
    // The cut counts bytes and can drop the closing ".\r\n" of a long message.
    if (d.size() > kMaxMessage) d.resize(kMaxMessage);
    return d;
}

void appendToFile(const std::string& path, const std::string& entry) {
    std::lock_guard lock(g_logMutex);
    plat::appendToLog(path, entry);
}

}  // namespace

std::string NowText() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%d.%m.%Y %H:%M:%S", &tm);
    return buf;
}

std::string GetTempDir() { return plat::privateTempDir(); }

std::string SplitMessage(const char* message) {
    std::string out, line;
    if (message) {
        for (size_t i = 0; i < kMaxMessage && message[i] != '\0'; ++i) {
            const unsigned char c = static_cast<unsigned char>(message[i]);
            // Every byte below 16 ends a line, so "a.\r\nb.\r\n" becomes "a.", "", "b.", "" and a
            // final empty line: "a.\n\nb.\n\n\n".
            if (c < 16) {
                out += line + "\n";
                line.clear();
            } else {
                line.push_back(static_cast<char>(c));
            }
        }
    }
    // The last line is added even when empty, so a null message yields "\n".
    out += line + "\n";
    return out;
}

void WriteSplitMessage(std::FILE* file, const char* message) {
    if (!file) return;
    const std::string text = SplitMessage(message);
    std::fwrite(text.data(), 1, text.size(), file);
}

void LogException(const char* place) noexcept {
    try {
        if (plat::profileInt("SYSTEM", "expt", 0) == 0) return;
        // This is the address in the caller that LogException returns to, so moduleName names the
        // caller's module.
        const void* address = __builtin_return_address(0);
        char hex[32];
        std::snprintf(hex, sizeof hex, "%llX",
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address)));
        std::string entry = std::string("Fehler bei ") + (place ? place : "") + " an Adresse $" + hex + " am " +
                            NowText() + "\n";
        entry += SplitMessage(describeCurrent(address).c_str());
        entry += "\n";
        appendToFile(GetTempDir() + "KXexcept.log", entry);
    } catch (...) {
    }
}

void LogTrace(const std::string& text) noexcept {
    try {
        if (plat::profileInt("SYSTEM", "log", 0) == 0) return;
        // Each trace entry is followed by an empty line.
        appendToFile(plat::fixedPath("c:\\KXexcept.log"), text + " am " + NowText() + "\n\n");
    } catch (...) {
    }
}

}  // namespace exinfo
