#include "sdk/auth/unix_time.h"

namespace sdk::auth {

void from_json(const nlohmann::json& j, UnixTime& t) {
  if (!j.is_number_integer()) {
    throw nlohmann::json::type_error::create(
        302, std::string("a time must be an integer count of seconds, not ") + j.type_name(), &j);
  }
  t = UnixTime::FromSeconds(j.get<std::int64_t>());
}

void to_json(nlohmann::json& j, const UnixTime& t) { j = t.Seconds(); }

}  // namespace sdk::auth
