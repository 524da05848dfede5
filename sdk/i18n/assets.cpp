#include <zlib.h>

#include <algorithm>
#include <fmt/format.h>

#include "sdk/i18n/i18n.h"

namespace sdk::i18n {

struct EmbeddedAsset {
  const char* name;
  const unsigned char* data;
  std::size_t size;
};
extern const EmbeddedAsset kEmbeddedAssets[];
extern const std::size_t kEmbeddedAssetCount;

namespace {

const std::vector<AssetOverride>* gOverrides = nullptr;

// Inflates gzip data. Returns the error text of the decompressor on failure.
Result<std::string> Gunzip(const unsigned char* data, std::size_t size) {
  z_stream zs{};
  if (inflateInit2(&zs, 15 + 16) != Z_OK) return Fail("gzip: cannot initialise");
  zs.next_in = const_cast<Bytef*>(data);
  zs.avail_in = static_cast<uInt>(size);
  std::string out;
  char buf[16384];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      std::string why = rc == Z_BUF_ERROR ? "unexpected EOF" : (zs.msg ? zs.msg : "invalid header");
      inflateEnd(&zs);
      return Fail("gzip: " + why);
    }
    out.append(buf, sizeof buf - zs.avail_out);
    if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) {
      inflateEnd(&zs);
      return Fail("unexpected EOF");
    }
  }
  inflateEnd(&zs);
  return out;
}

}  // namespace

void SetAssetOverridesForTesting(const std::vector<AssetOverride>* overrides) { gOverrides = overrides; }

Result<std::string> Asset(std::string_view nameIn) {
  std::string name(nameIn);
  std::replace(name.begin(), name.end(), '\\', '/');
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  bool found = false;
  if (gOverrides) {
    for (const auto& o : *gOverrides) {
      if (o.name == name) {
        data = reinterpret_cast<const unsigned char*>(o.bytes.data());
        size = o.bytes.size();
        found = true;
        break;
      }
    }
  }
  for (std::size_t i = 0; !found && i < kEmbeddedAssetCount; ++i) {
    if (kEmbeddedAssets[i].name && name == kEmbeddedAssets[i].name) {
      data = kEmbeddedAssets[i].data;
      size = kEmbeddedAssets[i].size;
      found = true;
    }
  }
  if (!found) return Fail(fmt::format("Asset {} not found", name));
  auto text = Gunzip(data, size);
  if (!text) {
    return Fail(fmt::format("Asset {} can't read by error: Read \"{}\": {}", name, name, text.error().message));
  }
  return text;
}

std::vector<std::string> AssetNames() {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < kEmbeddedAssetCount; ++i)
    if (kEmbeddedAssets[i].name) names.emplace_back(kEmbeddedAssets[i].name);
  if (gOverrides)
    for (const auto& o : *gOverrides)
      if (std::find(names.begin(), names.end(), o.name) == names.end()) names.push_back(o.name);
  return names;
}

}  // namespace sdk::i18n
