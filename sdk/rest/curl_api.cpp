/*
 * Opens libcurl with dlopen on the first call and hands out a table of pointers to its functions.
 * Curl() runs Load() once and keeps the result in a static; Load() opens the library, has
 * Resolve() fill the table symbol by symbol, and then runs the library's global initialisation.
 * Success and failure share one signal, an error text that must stay empty for the table to be
 * used. A failed load is kept too, so later calls report the same error without a new attempt.
 */
#include "sdk/rest/curl_api.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "sdk/i18n/i18n.h"
#include "sdk/rest/client.h"

namespace sdk::rest::internal {

namespace {

constexpr const char* kLibrary = "libcurl.so.4";

struct Loaded {
  CurlAPI api{};
  std::string error;  // empty when loaded
};

// F is deduced from the pointer passed in, so the untyped symbol takes the type of the library's
// own declaration. On failure `out` is left as it was.
template <class F>
bool Resolve(void* lib, const char* name, F& out, std::string& error) {
  void* sym = dlsym(lib, name);
  if (sym == nullptr) {
    error = sdk::i18n::English("symbol {{.Name}} is missing", {{"Name", name}});
    return false;
  }
  out = reinterpret_cast<F>(sym);
  return true;
}

Loaded Load() {
  Loaded l;
  // Lazy binding: function symbols of the library's many dependencies are
  // bound when first called rather than all at load time (objects linked
  // for immediate binding keep it).
  void* lib = dlopen(kLibrary, RTLD_LAZY | RTLD_LOCAL);
  if (lib == nullptr) {
    // dlerror() may return null, from which no std::string can be built; the library's name then
    // stands in and keeps the error non-empty.
    const char* why = dlerror();
    l.error = why != nullptr ? why : kLibrary;
    return l;
  }
  decltype(&curl_global_init) global_init = nullptr;
  CurlAPI& a = l.api;
  // The chain stops at the first missing symbol, so l.error names that one and the members after
  // it stay null.
  bool ok = Resolve(lib, "curl_global_init", global_init, l.error) &&
            Resolve(lib, "curl_easy_init", a.easy_init, l.error) &&
            Resolve(lib, "curl_easy_cleanup", a.easy_cleanup, l.error) &&
            Resolve(lib, "curl_easy_reset", a.easy_reset, l.error) &&
            Resolve(lib, "curl_easy_setopt", a.easy_setopt, l.error) &&
            Resolve(lib, "curl_easy_getinfo", a.easy_getinfo, l.error) &&
            Resolve(lib, "curl_easy_perform", a.easy_perform, l.error) &&
            Resolve(lib, "curl_easy_strerror", a.easy_strerror, l.error) &&
            Resolve(lib, "curl_slist_append", a.slist_append, l.error) &&
            Resolve(lib, "curl_slist_free_all", a.slist_free_all, l.error) &&
            Resolve(lib, "curl_url", a.url, l.error) &&
            Resolve(lib, "curl_url_cleanup", a.url_cleanup, l.error) &&
            Resolve(lib, "curl_url_set", a.url_set, l.error) &&
            Resolve(lib, "curl_url_get", a.url_get, l.error) &&
            Resolve(lib, "curl_free", a.free, l.error) &&
            Resolve(lib, "curl_multi_init", a.multi_init, l.error) &&
            Resolve(lib, "curl_multi_cleanup", a.multi_cleanup, l.error) &&
            Resolve(lib, "curl_multi_setopt", a.multi_setopt, l.error) &&
            Resolve(lib, "curl_multi_add_handle", a.multi_add_handle, l.error) &&
            Resolve(lib, "curl_multi_remove_handle", a.multi_remove_handle, l.error) &&
            Resolve(lib, "curl_multi_perform", a.multi_perform, l.error) &&
            Resolve(lib, "curl_multi_poll", a.multi_poll, l.error) &&
            Resolve(lib, "curl_multi_info_read", a.multi_info_read, l.error) &&
            Resolve(lib, "curl_multi_strerror", a.multi_strerror, l.error);
  if (ok && global_init(CURL_GLOBAL_SSL) != CURLE_OK) {
    l.error = sdk::i18n::English("initialisation failed");
    ok = false;
  }
  // The library stays loaded for the life of the process.
  if (!ok) dlclose(lib);
  return l;
}

}  // namespace

Result<const CurlAPI*> Curl() {
  // A function-local static rather than std::call_once: nothing thrown while
  // loading may pass through the C library's once-only routine.
  static const Loaded loaded = Load();
  // Tested before the table is handed out: after a failed load its pointers may lead into a
  // library already closed.
  if (!loaded.error.empty()) {
    return Fail(sdk::i18n::English("Could not load the HTTP library {{.Library}}: {{.Error}}",
                             {{"Library", kLibrary}, {"Error", loaded.error}}),
                std::string(kTransportErrorKind));
  }
  // Points into the static, so callers share it and never free it.
  return &loaded.api;
}

}  // namespace sdk::rest::internal
