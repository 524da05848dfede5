// The host CLI's configuration files: the main file and the Cloud Foundry
// file (split at the first NUL byte), with the claims of the tokens they
// hold. Whatever the files hold, the getters answer, and a token write keeps
// the tokens readable from the saved file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include <nlohmann/json.hpp>

#include "sdk/config/read_writer.h"

namespace {

using namespace sdk::config;

// A file held in memory.
class MemoryPersistor final : public Persistor {
 public:
  explicit MemoryPersistor(std::shared_ptr<std::string> bytes) : bytes_(std::move(bytes)) {}
  bool Exists() override { return !bytes_->empty(); }
  sdk::Status Load(DataInterface& data) override {
    if (bytes_->empty()) return Save(data);
    return data.Unmarshal(*bytes_);
  }
  sdk::Status Save(DataInterface& data) override {
    auto bytes = data.Marshal();
    if (!bytes) return std::unexpected(bytes.error());
    *bytes_ = std::move(*bytes);
    return {};
  }
  sdk::Result<std::string> ReadCurrent() override { return *bytes_; }

 private:
  std::shared_ptr<std::string> bytes_;
};

struct Store {
  std::shared_ptr<std::string> main, cf;
  int errors = 0;
  std::unique_ptr<ReadWriter> rw;

  Store(std::string mainBytes, std::string cfBytes)
      : main(std::make_shared<std::string>(std::move(mainBytes))),
        cf(std::make_shared<std::string>(std::move(cfBytes))) {
    rw = NewCoreConfigFromPersistor(std::make_unique<MemoryPersistor>(cf), std::make_unique<MemoryPersistor>(main),
                                    [this](const sdk::Error&) { ++errors; });
  }
};

void ReadEverything(ReadWriter& c) {
  (void)c.APIEndpoint();
  (void)c.CloudName();
  (void)c.CloudType();
  (void)c.ColorEnabled();
  (void)c.CurrentAccount();
  (void)c.CurrentRegion();
  (void)c.CurrentResourceGroup();
  (void)c.HTTPTimeout();
  (void)c.HasTargetedAccount();
  (void)c.HasTargetedResourceGroup();
  (void)c.IAMEndpoint();
  (void)c.IAMID();
  (void)c.IMSAccountID();
  (void)c.IsLoggedIn();
  (void)c.IsLoggedInWithServiceID();
  (void)c.Locale();
  (void)c.PluginRepos();
  (void)c.PluginRepo("zolt cloud");
  (void)c.Trace();
  (void)c.UpdateCheckInterval();
  (void)c.UserDisplayText();
  (void)c.UserEmail();
  CFConfig& cf = c.GetCFConfig();
  (void)cf.APIEndpoint();
  (void)cf.CurrentOrganization();
  (void)cf.CurrentSpace();
  (void)cf.IsLoggedIn();
  (void)cf.UserEmail();
  (void)cf.UserGUID();
  (void)cf.Username();
  (void)cf.UAAOAuthClient();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::AsText(data, size);
  const std::size_t nul = text.find('\0');
  const std::string mainBytes(text.substr(0, nul));
  const std::string cfBytes(nul == std::string_view::npos ? std::string_view() : text.substr(nul + 1));

  Store store(mainBytes, cfBytes);
  ReadEverything(*store.rw);
  if (store.errors != 0) {
    // A file that could not be loaded is never written (the other one may be).
    Store mainAlone(mainBytes, "");
    (void)mainAlone.rw->APIEndpoint();
    Store cfAlone("", cfBytes);
    (void)cfAlone.rw->GetCFConfig().APIEndpoint();
    FUZZ_CHECK(mainAlone.errors != 0 || cfAlone.errors != 0);
    store.rw->SetIAMTokens("fuzz.access.token", "fuzz-refresh");
    store.rw->GetCFConfig().SetUAATokens("fuzz.uaa.token", "fuzz-uaa-refresh");
    store.rw->SetLocale("de_DE");
    if (mainAlone.errors != 0) FUZZ_CHECK(*store.main == mainBytes);
    if (cfAlone.errors != 0) FUZZ_CHECK(*store.cf == cfBytes);
    return 0;
  }
  store.rw->SetIAMTokens("fuzz.access.token", "fuzz-refresh");
  store.rw->GetCFConfig().SetUAATokens("fuzz.uaa.token", "fuzz-uaa-refresh");
  if (store.errors != 0) return 0;

  // The saved files hold the new tokens and load again. (A file of another
  // format version is read as empty, so the tokens are checked in the text.)
  const auto savedMain = nlohmann::json::parse(*store.main, nullptr, false);
  const auto savedCF = nlohmann::json::parse(*store.cf, nullptr, false);
  FUZZ_CHECK(savedMain.is_object() && savedMain.value("IAMToken", "") == "fuzz.access.token" &&
             savedMain.value("IAMRefreshToken", "") == "fuzz-refresh");
  FUZZ_CHECK(savedCF.is_object() && savedCF.value("AccessToken", "") == "fuzz.uaa.token" &&
             savedCF.value("RefreshToken", "") == "fuzz-uaa-refresh");
  Store again(*store.main, *store.cf);
  ReadEverything(*again.rw);
  FUZZ_CHECK(again.errors == 0);
  const std::string iamToken = again.rw->IAMToken();
  FUZZ_CHECK(iamToken == "fuzz.access.token");

  // A full write keeps them too.
  again.rw->SetLocale("de_DE");
  if (again.errors != 0) return 0;
  Store third(*again.main, *again.cf);
  FUZZ_CHECK(third.rw->IAMToken() == iamToken);
  FUZZ_CHECK(third.rw->Locale() == "de_DE");
  ReadEverything(*third.rw);
  return 0;
}
