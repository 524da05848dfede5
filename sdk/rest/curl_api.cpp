#include "sdk/rest/curl_api.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "sdk/rest/preload.h"

#include "sdk/i18n/i18n.h"
#include "sdk/rest/client.h"

namespace sdk::rest::internal {

namespace {

constexpr const char* kLibrary = "libcurl.so.4";

// The outcome of loading. Loading may run on a thread of its own while the
// translations are being installed, so it keeps the facts and the message
// is written by the caller.
struct Loaded {
  enum class Failure { kNone, kOpen, kSymbol, kInit };
  CurlAPI api{};
  Failure failure = Failure::kNone;
  std::string detail;  // the loader's reason, or the missing symbol
};

template <class F>
bool Resolve(void* lib, const char* name, F& out, Loaded& l) {
  void* sym = dlsym(lib, name);
  if (sym == nullptr) {
    l.failure = Loaded::Failure::kSymbol;
    l.detail = name;
    return false;
  }
  out = reinterpret_cast<F>(sym);
  return true;
}

void Load(Loaded& l) {
  // Lazy binding: function symbols of the library's many dependencies are
  // bound when first called rather than all at load time (objects linked
  // for immediate binding keep it).
  void* lib = dlopen(kLibrary, RTLD_LAZY | RTLD_LOCAL);
  if (lib == nullptr) {
    const char* why = dlerror();
    l.failure = Loaded::Failure::kOpen;
    l.detail = why != nullptr ? why : kLibrary;
    return;
  }
  CURLcode (*global_init)(long) = nullptr;
  CurlAPI& a = l.api;
  bool ok = Resolve(lib, "curl_global_init", global_init, l) && Resolve(lib, "curl_easy_init", a.easy_init, l) &&
            Resolve(lib, "curl_easy_cleanup", a.easy_cleanup, l) &&
            Resolve(lib, "curl_easy_reset", a.easy_reset, l) && Resolve(lib, "curl_easy_setopt", a.easy_setopt, l) &&
            Resolve(lib, "curl_easy_getinfo", a.easy_getinfo, l) &&
            Resolve(lib, "curl_easy_perform", a.easy_perform, l) &&
            Resolve(lib, "curl_easy_strerror", a.easy_strerror, l) &&
            Resolve(lib, "curl_slist_append", a.slist_append, l) &&
            Resolve(lib, "curl_slist_free_all", a.slist_free_all, l);
  if (ok && global_init(CURL_GLOBAL_SSL) != CURLE_OK) {
    l.failure = Loaded::Failure::kInit;
    ok = false;
  }
  // The library stays loaded for the life of the process.
  if (!ok) dlclose(lib);
}

// Loaded once per process, by whichever thread asks first; the others wait.
const Loaded& LoadOnce() {
  static std::once_flag once;
  static Loaded loaded;
  std::call_once(once, [] { Load(loaded); });
  return loaded;
}

}  // namespace

Result<const CurlAPI*> Curl() {
  const Loaded& loaded = LoadOnce();
  std::string why;
  switch (loaded.failure) {
    case Loaded::Failure::kNone:
      return &loaded.api;
    case Loaded::Failure::kOpen:
      why = loaded.detail;
      break;
    case Loaded::Failure::kSymbol:
      why = sdk::i18n::T("symbol {{.Name}} is missing", {{"Name", loaded.detail}});
      break;
    case Loaded::Failure::kInit:
      why = sdk::i18n::T("initialisation failed");
      break;
  }
  return Fail(sdk::i18n::T("Could not load the HTTP library {{.Library}}: {{.Error}}",
                           {{"Library", kLibrary}, {"Error", why}}),
              std::string(kTransportErrorKind));
}

}  // namespace sdk::rest::internal

namespace sdk::rest {

LibraryPreload::LibraryPreload(bool start) {
  if (start) worker_ = std::jthread([] { (void)internal::LoadOnce(); });
}

}  // namespace sdk::rest::internal
