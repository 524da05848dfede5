// One configuration file in memory: its record, loaded once on first use,
// guarded by a reader/writer lock, saved whole (full write) or as its raw key
// map (token write).
#pragma once

#include <exception>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>

#include "sdk/config/config_data.h"
#include "sdk/config/persistor.h"
#include "sdk/config/read_writer.h"

namespace sdk::config {

template <class Data>
class ConfigObject {
 public:
  ConfigObject(Data data, std::unique_ptr<Persistor> persistor, ErrorHandler handler)
      : data_(std::move(data)), persistor_(std::move(persistor)), handler_(std::move(handler)) {}

  // Runs `f` on the record under the read lock.
  template <class F>
  auto Read(F&& f) {
    std::shared_lock lock(mu_);
    ensureLoaded();
    return f(std::as_const(data_));
  }

  // Full write: change, stamp, refresh the raw map from the record, save all.
  template <class F>
  void Write(F&& f) {
    std::unique_lock lock(mu_);
    ensureLoaded();
    if (refuseWrite()) return;
    f(data_);
    data_.PrepareFullWrite();
    data_.raw = data_.ToJSON();
    if (auto saved = persistor_->Save(data_); !saved) report(saved.error());
  }

  // One token member: its key in the file, the member, the new text.
  struct Token {
    const char* key;
    std::string Data::*member;
    std::string value;
  };

  // Token write of one or more tokens, saved in one write. The members and
  // the same keys change; what gets saved is the file as it is on disk right
  // now (another program such as the host may have changed it since it was
  // loaded) with only the token keys replaced, so keys the record does not
  // know and changes made meanwhile survive. A file that cannot be read back
  // as a record at this moment (the host may be rewriting it in place) is
  // replaced by the key map of the load instead.
  void WriteTokens(std::initializer_list<Token> tokens) {
    std::unique_lock lock(mu_);
    ensureLoaded();
    if (refuseWrite()) return;
    nlohmann::json base = current();
    for (const auto& t : tokens) {
      data_.*(t.member) = t.value;
      base[t.key] = t.value;
    }
    data_.raw = std::move(base);
    RawData raw(data_.raw);
    if (auto saved = persistor_->Save(raw); !saved) report(saved.error());
  }

  void WriteToken(const char* key, std::string Data::*member, const std::string& value) {
    WriteTokens({{key, member, value}});
  }

 private:
  // The load, run once. Nothing thrown by it may escape before the guard is
  // set, and the error handler (which may stop the run) is called outside it.
  void ensureLoaded() {
    bool ranLoad = false;
    {
      std::lock_guard guard(loadMu_);
      if (!loaded_) {
        loaded_ = true;
        ranLoad = true;
        try {
          if (auto loaded = persistor_->Load(data_); !loaded) loadError_ = loaded.error();
        } catch (const std::exception& e) {
          loadError_ = Error(e.what());
        }
      }
    }
    if (ranLoad && loadError_) report(*loadError_);
  }

  // The key map of the file as it is now; the map of the load when the file
  // is empty, unreadable or no longer a valid record.
  nlohmann::json current() {
    auto bytes = persistor_->ReadCurrent();
    if (!bytes || bytes->empty()) return data_.raw;
    Data fresh{};
    if (!fresh.Unmarshal(*bytes) || !fresh.raw.is_object() || fresh.raw.empty()) return data_.raw;
    return std::move(fresh.raw);
  }

  // A file that could not be loaded is never overwritten.
  bool refuseWrite() {
    if (!loadError_) return false;
    report(*loadError_);
    return true;
  }

  void report(const Error& e) {
    if (handler_) handler_(e);
  }

  Data data_;
  std::unique_ptr<Persistor> persistor_;
  ErrorHandler handler_;
  std::mutex loadMu_;
  bool loaded_ = false;
  std::optional<Error> loadError_;
  std::shared_mutex mu_;
};

}  // namespace sdk::config
