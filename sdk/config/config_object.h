// One configuration file in memory: its record, loaded once on first use,
// guarded by a reader/writer lock, saved whole (full write) or as its raw key
// map (token write).
#pragma once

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

  // Token write: one member and the same key of the raw map; the raw map is
  // what gets saved, so keys the record does not know survive.
  void WriteToken(const char* key, std::string Data::*member, const std::string& value) {
    std::unique_lock lock(mu_);
    ensureLoaded();
    if (refuseWrite()) return;
    data_.*member = value;
    data_.raw[key] = value;
    RawData raw(data_.raw);
    if (auto saved = persistor_->Save(raw); !saved) report(saved.error());
  }

 private:
  void ensureLoaded() {
    bool ranLoad = false;
    std::call_once(once_, [&] {
      ranLoad = true;
      if (auto loaded = persistor_->Load(data_); !loaded) loadError_ = loaded.error();
    });
    if (ranLoad && loadError_) report(*loadError_);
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
  std::once_flag once_;
  std::optional<Error> loadError_;
  std::shared_mutex mu_;
};

}  // namespace sdk::config
