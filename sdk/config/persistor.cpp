/*
 * Binds a DataInterface to one file on disk: loading hands the file's bytes to Unmarshal, saving
 * writes what Marshal returns. Load turns into Save when there is nothing to decode, so the
 * caller's current values become the file's first content.
 */
#include "sdk/config/persistor.h"

#include "sdk/config/file_helpers.h"
#include "sdk/i18n/i18n.h"

namespace sdk::config {

Result<std::string> Persistor::ReadCurrent() { return Fail(sdk::i18n::English("no file to read")); }

bool DiskPersistor::Exists() { return FileExists(path_); }

Status DiskPersistor::Load(DataInterface& data) {
  if (auto made = MakeDirs(DirName(path_)); !made) return made;
  bool missing = false;
  auto bytes = ReadWholeFile(path_, &missing);
  if (!bytes) {
    // Only absence leads to a write; any other read error is returned, so an unreadable file is
    // not replaced.
    if (missing) return Save(data);
    return std::unexpected(bytes.error());
  }
  if (bytes->empty()) return Save(data);
  if (auto decoded = data.Unmarshal(*bytes); !decoded)
    return Fail(sdk::i18n::English("cannot decode {{.Path}}: {{.Reason}}",
                             {{"Path", path_}, {"Reason", decoded.error().message}}));
  return {};
}

Status DiskPersistor::Save(DataInterface& data) {
  // Marshalling comes first, so a failure here leaves the file untouched.
  auto bytes = data.Marshal();
  if (!bytes) return std::unexpected(bytes.error());
  return WriteFileAtomic(path_, *bytes);
}

Result<std::string> DiskPersistor::ReadCurrent() { return ReadWholeFile(path_, nullptr); }

std::unique_ptr<Persistor> NewDiskPersistor(std::string path) {
  return std::make_unique<DiskPersistor>(std::move(path));
}

}  // namespace sdk::config
