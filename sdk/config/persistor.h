// Loading and saving one JSON file of a configuration store.
#pragma once

#include <memory>
#include <string>

#include "sdk/common/error.h"

namespace sdk::config {

// What a persistor stores.
class DataInterface {
 public:
  virtual ~DataInterface() = default;
  virtual Result<std::string> Marshal() = 0;
  virtual Status Unmarshal(const std::string& bytes) = 0;
};

class Persistor {
 public:
  virtual ~Persistor() = default;
  virtual bool Exists() = 0;
  // Reads the file into `data`. A missing or empty file is created from
  // `data` as it is (the directory too, 0700); any other failure leaves the
  // file untouched and is returned.
  virtual Status Load(DataInterface& data) = 0;
  // Writes the whole file (0600) by atomic replacement.
  virtual Status Save(DataInterface& data) = 0;
  // The file's bytes as they are now, without creating anything. A persistor
  // without a file to look at fails.
  virtual Result<std::string> ReadCurrent();
};

class DiskPersistor final : public Persistor {
 public:
  explicit DiskPersistor(std::string path) : path_(std::move(path)) {}

  bool Exists() override;
  Status Load(DataInterface& data) override;
  Status Save(DataInterface& data) override;
  Result<std::string> ReadCurrent() override;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

std::unique_ptr<Persistor> NewDiskPersistor(std::string path);

}  // namespace sdk::config
