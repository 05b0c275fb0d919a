/*
 * Emulates the Windows module calls on top of the dynamic loader. LoadLibraryA turns a name into a
 * host file, checks it, opens it with dlopen and records it in a process-wide table under a
 * made-up handle, together with its upper-case Windows name. GetModuleHandleA finds a module by
 * that name without taking a reference. GetProcAddress resolves names only to symbols the module
 * itself defines, and resolves ordinals through the module's own KBEProcByOrdinal export.
 * FreeLibrary counts references down and calls dlclose on the last one; every table access holds
 * the table mutex, and failures are reported through SetLastError.
 */
#include "platform/module.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string_view>

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dirs.h"

namespace kh::win {

namespace {

// One loaded library. dl is the loader handle kept from its first load, map tells its own symbols
// from those of its dependencies, and refs counts LoadLibraryA calls not yet matched by
// FreeLibrary.
struct Module {
  void* dl = nullptr;
  const link_map* map = nullptr;
  std::string key;   // Windows name, upper case
  std::string path;  // the library file
  unsigned refs = 0;
};

// Handles are the map keys. nextId starts at 0x100000 and grows by 0x1000 for each new module, so
// the first load gets 0x100000 and the next 0x101000, and a freed handle is never issued again.
struct ModuleTable {
  // Recursive: loading or unloading runs the library's constructors and
  // destructors, which may load or free modules themselves.
  std::recursive_mutex mutex;
  std::map<UINT_PTR, Module> modules;
  UINT_PTR nextId = 0x100000;
};

ModuleTable& table() {
  // The table is never deleted, so no static destructor at exit can remove it while other code
  // still calls in.
  static ModuleTable* t = new ModuleTable;  // lives to the very end of the process
  return *t;
}

// Gives everything after the last slash, or the whole name when there is no slash; "dir/" gives an
// empty view.
std::string_view baseName(std::string_view name) {
  const auto slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// The Windows name of a module name or library file, upper case:
// "libKBE3235.so", "libKBE3235.so.0.1" and "KBE3235.dll" all give
// "KBE3235.DLL". A module's path is the file its links lead to, which for
// an installed library carries the version; the version is not part of the
// module's name.
std::string windowsKey(std::string_view name) {
  std::string_view base = baseName(name);
  const auto so = base.find(".so");
  // A suffix after ".so" is a version only when it starts with a dot and holds nothing but digits
  // and dots. "libx.so.1.2" qualifies; "libx.so.1a" and "libx.sox" do not and keep their whole
  // name.
  const bool versioned = so != std::string_view::npos && so + 3 < base.size() && base[so + 3] == '.' &&
                         base.find_first_not_of("0123456789.", so + 3) == std::string_view::npos;
  if (versioned) base = base.substr(0, so + 3);
  // The size check above 6 keeps "lib.so" from turning into an empty name. Any other name, such as
  // "kbe3235.dll", is only upper-cased, so it meets "KBE3235.DLL".
  if (base.size() > 6 && base.substr(0, 3) == "lib" && base.substr(base.size() - 3) == ".so")
    return ansiUpperString(base.substr(3, base.size() - 6)) + ".DLL";
  return ansiUpperString(base);
}

// "/a/b" gives "/a", "/b" gives "/", and a name without a slash gives "." for the current
// directory.
std::string parentDirectory(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Checks a path before it is handed to the loader, so that each failure gets
// its own Windows error number.
DWORD checkFile(const std::string& file) {
  struct stat st {};
  if (stat(file.c_str(), &st) != 0) {
    const int err = errno;
    // A missing file inside an existing directory is FILE_NOT_FOUND. When the parent is missing or
    // is not a directory, as in "/no/such/dir/x", the result is PATH_NOT_FOUND.
    if (err == ENOENT) {
      struct stat dir {};
      const std::string parent = parentDirectory(file);
      return stat(parent.c_str(), &dir) == 0 && S_ISDIR(dir.st_mode) ? ERROR_FILE_NOT_FOUND
                                                                       : ERROR_PATH_NOT_FOUND;
    }
    // ENOTDIR means a component of the path is a plain file, as in "notes.so/x".
    return err == ENOTDIR ? ERROR_PATH_NOT_FOUND : errorFromErrno(err);
  }
  // A directory and an unreadable file both fail here with ACCESS_DENIED, before dlopen can report
  // them less precisely.
  if (S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;
  if (access(file.c_str(), R_OK) != 0) return ERROR_ACCESS_DENIED;
  return ERROR_SUCCESS;
}

// dlopen reports only text, so the code is chosen by searching the message. The first phrase omits
// its first letter so that both capitalisations match. Text that matches no phrase, such as a file
// that is not a library, gives BAD_EXE_FORMAT.
DWORD loadError(const char* message) {
  const std::string_view m = message ? message : "";
  if (m.find("annot allocate memory") != std::string_view::npos ||
      m.find("out of memory") != std::string_view::npos)
    return ERROR_OUTOFMEMORY;
  if (m.find("undefined symbol") != std::string_view::npos) return ERROR_PROC_NOT_FOUND;
  if (m.find("Permission denied") != std::string_view::npos) return ERROR_ACCESS_DENIED;
  if (m.find("cannot open shared object file") != std::string_view::npos) return ERROR_MOD_NOT_FOUND;
  return ERROR_BAD_EXE_FORMAT;
}

// An exported symbol defined by the module itself.
void* ownSymbol(const Module& m, const char* name) {
  // dlsym on a handle also searches the module's dependencies. dladdr1 therefore finds the link
  // map holding the address, and the symbol counts only if that map is the module's own; "malloc"
  // looked up through a module that merely uses it gives null.
  void* p = dlsym(m.dl, name);
  if (!p) return nullptr;
  Dl_info info{};
  link_map* owner = nullptr;
  if (!dladdr1(p, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) || owner != m.map) return nullptr;
  return p;
}

// memcpy moves the object pointer into a function pointer without casting between the two pointer
// kinds; the assertion makes sure both have the same size.
FARPROC toProc(void* p) {
  FARPROC f = nullptr;
  static_assert(sizeof f == sizeof p);
  std::memcpy(&f, &p, sizeof f);
  return f;
}

Module* find(ModuleTable& t, HMODULE h) {
  const auto it = t.modules.find(reinterpret_cast<UINT_PTR>(h));
  return it == t.modules.end() ? nullptr : &it->second;
}

}  // namespace

HMODULE LoadLibraryA(LPCSTR name) noexcept {
  void* dl = nullptr;
  // Only allocation failure is caught. A loader handle already obtained at that point is closed
  // again in the handler.
  try {
    if (!name) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    const std::string given = name;
    const std::string_view base = baseName(given);
    // Rejects names that cannot name a file: empty, too long, ending in a slash, "." or "..", or
    // the bare extension ".DLL".
    if (given.empty() || given.size() >= PATH_MAX || base.empty() || base == "." || base == ".." ||
        ansiEqualNoCase(base, ".DLL")) {
      SetLastError(ERROR_BAD_PATHNAME);
      return nullptr;
    }
    const std::string file = hostFileName(given);
    const bool bare = file.find('/') == std::string::npos;
    // Only a name with a slash is checked here. A bare name is left to the loader's own search and
    // its errors.
    if (!bare) {
      if (const DWORD rc = checkFile(file); rc != ERROR_SUCCESS) {
        SetLastError(rc);
        return nullptr;
      }
    }

    ModuleTable& t = table();
    std::lock_guard lock(t.mutex);
    // Clears any earlier loader message, so the dlerror after a failed dlopen reports this call.
    dlerror();
    dl = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
      SetLastError(loadError(dlerror()));
      return nullptr;
    }
    // dlopen returns the same handle for a library that is already loaded. A .DLL path, a .so path
    // and a bare name therefore meet on one module and share one count.
    for (auto& [id, m] : t.modules) {
      if (m.dl == dl) {
        ++m.refs;
        dlclose(dl);  // the module keeps the loader reference of its first load
        return reinterpret_cast<HMODULE>(id);
      }
    }
    Module m;
    m.dl = dl;
    link_map* map = nullptr;
    // The loader's own file name is preferred over the name asked for. realpath then follows
    // links, so a versioned library is recorded by its real file, while the key drops the version.
    if (dlinfo(dl, RTLD_DI_LINKMAP, &map) == 0 && map) m.map = map;
    std::string path = map && map->l_name && *map->l_name ? map->l_name : file;
    if (char* real = realpath(path.c_str(), nullptr)) {
      path = real;
      std::free(real);
    }
    m.path = path;
    m.key = windowsKey(path);
    m.refs = 1;
    const UINT_PTR id = t.nextId;
    t.nextId += 0x1000;
    t.modules.emplace(id, std::move(m));
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<HMODULE>(id);
  } catch (const std::bad_alloc&) {
    if (dl) dlclose(dl);
    SetLastError(ERROR_OUTOFMEMORY);
    return nullptr;
  }
}

HMODULE GetModuleHandleA(LPCSTR name) noexcept {
  try {
    // An empty name gives MOD_NOT_FOUND and a null name gives INVALID_PARAMETER.
    if (!name || !*name) {
      SetLastError(name ? ERROR_MOD_NOT_FOUND : ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    // Only the key is compared, so "/elsewhere/x.DLL" finds a module loaded from another
    // directory. No reference is taken.
    const std::string key = windowsKey(name);
    ModuleTable& t = table();
    std::lock_guard lock(t.mutex);
    for (const auto& [id, m] : t.modules)
      if (m.key == key) return reinterpret_cast<HMODULE>(id);
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_OUTOFMEMORY);
    return nullptr;
  }
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) noexcept {
  using ProcByOrdinal = void* (*)(unsigned);
  ProcByOrdinal byOrdinal = nullptr;
  {
    ModuleTable& t = table();
    std::lock_guard lock(t.mutex);
    const Module* m = find(t, module);
    if (!m) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    // A name that isOrdinalName marks as an ordinal goes to the module's KBEProcByOrdinal export.
    // A module without that export has no ordinal exports at all.
    if (!isOrdinalName(name)) {
      void* p = ownSymbol(*m, name);
      if (!p) SetLastError(ERROR_PROC_NOT_FOUND);
      return toProc(p);
    }
    void* p = ownSymbol(*m, "KBEProcByOrdinal");
    if (!p) {
      SetLastError(ERROR_PROC_NOT_FOUND);
      return nullptr;
    }
    std::memcpy(&byOrdinal, &p, sizeof byOrdinal);
  }
  // The ordinal is the number carried in the name pointer itself. The module's function runs after
  // the table lock has been released.
  void* p = byOrdinal(static_cast<unsigned>(reinterpret_cast<UINT_PTR>(name)));
  if (!p) SetLastError(ERROR_PROC_NOT_FOUND);
  return toProc(p);
}

BOOL FreeLibrary(HMODULE module) noexcept {
  ModuleTable& t = table();
  std::lock_guard lock(t.mutex);
  const auto it = t.modules.find(reinterpret_cast<UINT_PTR>(module));
  if (it == t.modules.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Only the last reference removes the entry and closes the loader handle. The entry is erased
  // before dlclose, so calls from the library's destructors no longer find it.
  if (--it->second.refs > 0) return TRUE;
  void* dl = it->second.dl;
  t.modules.erase(it);
  dlclose(dl);
  return TRUE;
}

// Gives the resolved path recorded at load, or an empty string for an unknown or freed handle;
// callers test for empty to detect a freed handle.
std::string moduleFileName(HMODULE module) {
  ModuleTable& t = table();
  std::lock_guard lock(t.mutex);
  const Module* m = find(t, module);
  return m ? m->path : std::string();
}

}  // namespace kh::win
